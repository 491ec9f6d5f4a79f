declare const __VANSIG_VERSION__: string;

/** The program's version, put in by the build (the same text the host answers in `app_info`). */
export const PROGRAM_VERSION: string = __VANSIG_VERSION__;
