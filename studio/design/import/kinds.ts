// What each incoming file is, judged by its name's extension.

export type FileKind = 'picture' | 'video' | 'pdf' | 'other';

export const PICTURE_EXTS = ['jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp', 'avif', 'jfif'];
export const VIDEO_EXTS = ['mp4', 'm4v', 'mov', 'webm', 'mkv', 'avi', 'wmv'];

const ADVICE: Record<string, string> = {
  heic:
    'this iPhone photo is in a format Windows cannot open. On the phone, send it to yourself by e-mail or WhatsApp (that makes a normal JPG), then add that one.',
  heif: 'HEIF photos cannot be read here. Save it as JPG first.',
  ppt: 'PowerPoint files cannot be added as they are. In PowerPoint choose File, then Save As, then PDF. Add that PDF here: every page becomes a slide.',
  pptx: 'PowerPoint files cannot be added as they are. In PowerPoint choose File, then Save As, then PDF. Add that PDF here: every page becomes a slide.',
  key: 'Export the slides from Keynote as PDF or pictures, then add those.',
  doc: 'Save the document as PDF, then add the PDF.',
  docx: 'Save the document as PDF, then add the PDF.',
};

export const NOT_A_PICTURE = 'Pick a picture file (JPG, PNG or WebP).';

/** The extension in lower case: the last dot followed by 2 to 5 letters or digits; '' when there is none. */
export function extensionOf(name: string): string {
  const m = /\.([A-Za-z0-9]{2,5})$/.exec(name);
  return m ? m[1].toLowerCase() : '';
}

export function kindOf(name: string): FileKind {
  const ext = extensionOf(name);
  if (PICTURE_EXTS.includes(ext)) return 'picture';
  if (VIDEO_EXTS.includes(ext)) return 'video';
  if (ext === 'pdf') return 'pdf';
  return 'other';
}

/** The advice for a known file that cannot be used, or null. */
export function adviceFor(name: string): string | null {
  return ADVICE[extensionOf(name)] ?? null;
}
