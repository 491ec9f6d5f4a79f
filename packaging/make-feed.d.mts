export function platformOf(archive: string): string;
export function signFile(file: string, secretKey: string): void;
export function makeFeed(options: {
  archive: string;
  also?: string[];
  version: string;
  baseUrl: string;
  outDir: string;
  notes?: string;
  minimum?: string | null;
  key?: string | null;
}): { feedFile: string; archive: string; downloads: string[]; feed: unknown };
