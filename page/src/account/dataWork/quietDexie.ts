// Evaluated before Dexie in the data worker. After each write transaction Dexie posts the changed
// keys to every other context of the origin over a BroadcastChannel, for live queries there; the
// page has none, yet it would have to take in, on its own thread, the keys of every record a
// merge or an import wrote (hundreds of thousands). The page reloads from the database instead.
Object.defineProperty(globalThis, 'BroadcastChannel', { value: undefined, configurable: true });
