declare const __KESTO_ACCOUNT_BASE_URL__: string;
