/** One thread of work with an AI tool. */
export interface Conversation {
  id: string;
  title: string;
  /** A key of CONVERSATION_COLORS; the empty string means no colour. */
  color: string;
  tags: string[];
  pinned: boolean;
  /** True: above the focus line of the conversation list. */
  aboveLine: boolean;
  draft: string;
  order: number;
  selectedFixedVersionId: string | null;
  /** Absent reads as false. */
  archived?: boolean;
  createdAt: number;
  updatedAt: number;
}

/** One sent prompt. */
export interface Message {
  id: string;
  conversationId: string;
  content: string;
  starred: boolean;
  order: number;
  createdAt: number;
  updatedAt: number;
}

/** A draft set aside within a conversation. */
export interface ParkedItem {
  id: string;
  conversationId: string;
  content: string;
  title: string;
  pinned: boolean;
  order: number;
  createdAt: number;
  updatedAt: number;
}

/** A named block of fixed content appended to sent prompts. */
export interface FixedVersion {
  id: string;
  name: string;
  content: string;
  /** True: the content holds fields filled in before each use. Absent reads as false. */
  template?: boolean;
  order: number;
  updatedAt: number;
}

/** A reusable snippet. */
export interface Favorite {
  id: string;
  title: string;
  content: string;
  /** True: the content holds fields filled in before each use. Absent reads as false. */
  template?: boolean;
  order: number;
  updatedAt: number;
}

/** Collection names shared by tombstones and cloud sync. */
export type TombstoneCollection = 'conversations' | 'messages' | 'parked' | 'favorites' | 'fixedContents';

/** Marker left by a deletion so that sync can delete the record elsewhere. */
export interface Tombstone {
  /** `<collection>:<id>` */
  key: string;
  collection: TombstoneCollection;
  id: string;
  updatedAt: number;
  cloudDeleted?: boolean;
}

export interface AiModelInfo {
  id: string;
  name?: string;
  contextWindow?: number;
  inputTokenLimit?: number;
}

export interface AiModelCatalog {
  baseUrl: string;
  credentialHash: string;
  models: AiModelInfo[];
  fetchedAt: number;
}

export type EnterBehavior = 'space' | 'divider' | 'none';

export interface PanelWidths {
  left: number;
  right: number;
}

/** The one settings record of a database (id "app"). */
export interface Settings {
  id: 'app';
  lastUsedFixedVersionId: string | null;
  sendShortcut: string;
  parkShortcut: string;
  fullscreenShortcut: string;
  exitFullscreenShortcut: string;
  aiOptimizeShortcut: string;
  /** Opens the quick picker over everything the library keeps. */
  pickerShortcut: string;
  panelWidths: PanelWidths;
  leftHidden: boolean;
  rightHidden: boolean;
  topHidden: boolean;
  inputHeight: number;
  editorTextColor: string;
  editorFontSize: number;
  markdownAccentColor: string;
  startWithOrderedList: boolean;
  enterBehavior: EnterBehavior;
  bottomPadNewlines: boolean;
  showFixedPool: boolean;
  showButtonLabels: boolean;
  showActionRow: boolean;
  seededBuiltins: boolean;
  seededFavorites: boolean;
  cloudSyncEnabled: boolean;
  showAccount: boolean;
  aiBaseUrl: string;
  aiModel: string;
  aiApiKey: string;
  aiKeyVerified: boolean;
  aiKeyBaseUrl?: string;
  aiModelCatalog?: AiModelCatalog;
  updatedAt?: number;
}

export type SettingsPatch = Partial<Omit<Settings, 'id'>>;
export type ConversationPatch = Partial<Omit<Conversation, 'id'>>;
export type MessagePatch = Partial<Omit<Message, 'id'>>;
export type ParkedItemPatch = Partial<Omit<ParkedItem, 'id'>>;
export type FixedVersionPatch = Partial<Omit<FixedVersion, 'id'>>;
export type FavoritePatch = Partial<Omit<Favorite, 'id'>>;
