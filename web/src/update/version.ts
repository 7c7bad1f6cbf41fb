// The interface's version; equal to the application version the host is built with.
export const APP_VERSION = "0.2.2";
