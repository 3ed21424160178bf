export * from './combo';
export { clearHeldKeys, installHeldKeyTracking, isKeyHeld } from './heldKeys';
export * from './pageShortcuts';
