export { LIBRARY_COPY_ANSWERS_KEY, libraryCopyAnswer } from './answers';
export { type CopiedLibrary, copyLibraryInto } from './copyLibrary';
export {
  createLibraryCopyOffer,
  LIBRARY_COPY_FAILED,
  type LibraryCopyOffer,
  type LibraryCopyState,
} from './offer';
