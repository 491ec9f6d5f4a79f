// Every sentence media import shows about a file it could not add, in one table. Each follows "<name>: ",
// says in the user's words what happened and what to do next; a toolkit's own text goes to the log only.

export const FAILURES = {
  unknownKind:
    'this kind of file cannot be shown on a screen. Use a picture (JPG or PNG), a video (MP4) or a PDF.',
  notCopied:
    'this file could not be copied into Studio. Check that it is still where it was and that the computer has free space, then add it again.',
  pictureUnreadable: 'this picture could not be opened. Save it again as JPG or PNG.',
  videoUnreadable:
    'this video could not be opened: the file seems damaged, or it is not really a video. Try another copy of it, or save it again as MP4 with the program that made it.',
  videoCutOff:
    'this video is incomplete: its end is missing, most likely because a copy or download did not finish. Copy or download it again, then add the new copy.',
  videoNoPicture: 'this file holds only sound, with no picture to show. Add a video that has a picture.',
  videoCannotEncode:
    'this video has to be converted for the screens, and this computer cannot do that. Save it as MP4 (H.264, Full HD, 30 frames per second) with the program that made it, then add that copy.',
  videoCannotConvert:
    'this video is made in a way Studio cannot convert. Save it as MP4 (H.264) with the program that made it, then add that copy.',
  videoNotSaved:
    'the converted video could not be saved. Check that the computer has free space, then add it again.',
  pdfUnreadable:
    'this PDF could not be opened: the file seems damaged, or it is not really a PDF. Open it on this computer, save or print it again as PDF, then add that copy.',
  pdfLocked: 'this PDF is locked with a password. Save a copy without the password, then add that copy.',
  pdfNotSaved: 'the pages of this PDF could not be saved. Check that the computer has free space, then add it again.',
  unexpected: 'something went wrong while adding this file. Add it again; if it fails again, save it in another format first.',
} as const;

export const NOT_A_PICTURE = 'Pick a picture file (JPG, PNG or WebP).';

/** Said of a file that was added, but not all of it shows. */
export const ANIMATED_GIF = 'only the first picture of an animated GIF is shown.';

const POWERPOINT =
  'PowerPoint files cannot be added as they are. In PowerPoint choose File, then Save As, then PDF. Add that PDF here: every page becomes a slide.';
const WORD = 'Save the document as PDF, then add the PDF.';

/** Advice for known files that cannot be used, by extension; the iPhone photo's names the system the program runs on. */
export function adviceTable(system: string): Record<string, string> {
  return {
    heic: `this iPhone photo is in a format ${system} cannot open. On the phone, send it to yourself by e-mail or WhatsApp (that makes a normal JPG), then add that one.`,
    heif: 'HEIF photos cannot be read here. Save it as JPG first.',
    ppt: POWERPOINT,
    pptx: POWERPOINT,
    key: 'Export the slides from Keynote as PDF or pictures, then add those.',
    doc: WORD,
    docx: WORD,
  };
}

interface NavigatorLike {
  platform?: string;
  userAgent?: string;
  userAgentData?: { platform?: string };
}

/** The name users know their computer's system by, from what the web view says about it. */
export function systemName(nav: NavigatorLike | undefined = globalThis.navigator as NavigatorLike | undefined): string {
  const said = `${nav?.userAgentData?.platform ?? ''} ${nav?.platform ?? ''} ${nav?.userAgent ?? ''}`;
  if (/mac|darwin/i.test(said)) return 'macOS';
  if (/\bwin/i.test(said)) return 'Windows';
  if (/cros/i.test(said)) return 'ChromeOS';
  if (/linux|x11|bsd/i.test(said)) return 'Linux';
  return 'this computer';
}
