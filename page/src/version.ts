/** The program version shown in the title, the logo's tooltip and the dialogs. */
export const APP_VERSION = '0.30.2';
export const PRODUCT_NAME = '墨栈';
