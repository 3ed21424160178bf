export type { AccountState } from '../account/accountStore';
export {
  openQuickPicker,
  PICKER_ACTIONS,
  PICKER_NEEDS_CONVERSATION,
  type PickerState,
} from '../picker/pickerFeature';
export type { PickerEntry, PickerKind, RankedEntry } from '../picker/pickerIndex';
export { AI_PROVIDER_PRESETS } from '../polish/aiPresets';
export { CUSTOM_MODEL, CUSTOM_PROVIDER } from '../polish/aiSection';
export type { AiServiceControls } from '../polish/aiServiceControls';
export { findAiPreset } from '../polish/aiSettings';
export {
  AI_DRAFT_EMPTY,
  AI_EMPTY_DRAFT_MESSAGE,
  AI_KEY_MISSING_MESSAGE,
  type AiPolishPress,
  aiPolishAvailability,
  aiPolishButtonPress,
  aiPolishShortcutPress,
} from '../polish/availability';
export { catalogueStatusText, currentModelOptionText, modelOptionText } from '../polish/modelFieldText';
export { isAllowableOrigin } from '../polish/originAdmission';
export type { PolishState } from '../polish/polishStore';
export { AI_ORIGIN_NOT_ADMITTED } from '../polish/requestErrors';
export {
  BUILTIN_FIELDS,
  formFields,
  isBuiltinField,
  parseTemplate,
  renderTemplate,
  type TemplatePiece,
} from '../templates/fieldGrammar';
export type { ComposerInsert, FillField, FillRequest, TemplateState } from '../templates/templateFeature';
export type {
  FavoriteEdit,
  FixedVersionEdit,
  PendingScroll,
  Toast,
  ToastType,
  WorkbenchState,
  WorkbenchStore,
} from '../workbench';
export {
  appendToDraft,
  composeFinalText,
  draftOf,
  initialWorkbenchState,
  isBlank,
  isReadyToSend,
  listsOnlyHead,
} from '../workbench';
export {
  AppProvider,
  useAccount,
  useActions,
  useApp,
  useLibraryCopy,
  usePicker,
  usePolish,
  useTemplates,
  useWorkbench,
} from './AppProvider';
export { type App, createApp, PICKER_REQUEST_EVENT } from './createApp';
export type { RemoteActionSlotName, RemoteActionSlots, RemoteActions } from './remoteActions';
