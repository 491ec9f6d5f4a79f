// Records of the cloud service, as the studio reads them.

export interface ScreenSeen {
  at: string;
  state?: string | null;
  playing?: string | null;
}

export interface ScreenPublished {
  version: string;
  name?: string | null;
  at: string;
}

export interface CloudScreen {
  id: string;
  name: string;
  seen: ScreenSeen | null;
  published: ScreenPublished | null;
  linked?: string | null;
  created: string;
  device?: { width: number; height: number } | null;
  sync_url?: string;
  /** The newest picture of what it showed; absent from a service that takes no pictures. */
  picture?: ScreenPicture | null;
}

export interface ScreenPicture {
  at: string;
  width: number;
  height: number;
}

export interface WorkspaceInfo {
  used: { screens: number; bytes: number };
  limits: { screens: number; bytes: number; file_bytes: number };
  poll_minutes: number;
  /** How long a screen that should be playing may stay without a word before it counts as quiet. */
  quiet_minutes?: number;
}

export interface PublishFile {
  name: string;
  sha256: string;
  size: number;
}

export interface PublishBody {
  version: string;
  name: string;
  files: PublishFile[];
  settings: unknown;
}
