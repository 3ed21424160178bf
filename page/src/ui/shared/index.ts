export {
  Button,
  type ButtonProps,
  type ButtonSize,
  type ButtonVariant,
  IconButton,
  type IconButtonProps,
} from './Button';
export { CONFIRM_ENTER_MS, CONFIRM_EXIT_MS, ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
export {
  AUTOFOCUS_SELECTOR,
  FOCUSABLE_SELECTOR,
  focusableWithin,
  isTopmostModal,
  MODAL_ATTR,
  restoreFocus,
  trapTarget,
} from './focus';
export {
  HighlightedText,
  type HighlightedTextProps,
  highlightSegments,
  type TextSegment,
} from './HighlightedText';
export { focusInnermostLayer, isTopmostLayer, LAYER_ATTR, layerAttr, useEscapeLayer } from './layers';
export {
  clampDialogOffset,
  DIALOG_KEEP_VISIBLE,
  DIALOG_MOVE_MIN_WINDOW_WIDTH,
  type DialogRect,
  Modal,
  type ModalProps,
  RESIZE_KEY_STEP,
  rectForResizeKey,
  type WindowFrame,
} from './Modal';
export {
  DRAG_ACTIVATION_DISTANCE,
  dropTargetCollision,
  reorderIds,
  SortableList,
  type SortableListProps,
  SortGrip,
} from './SortableList';
