// A card for real-program tests: an exFAT image on a loop device, mounted through exfat-fuse, that
// the program lists as a removable drive when started with VANSIG_LOOP_CARDS=1.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const sh = (cmd: string, args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' }).trim();

/** Loop devices, mkfs.exfat and exfat-fuse are there, and this runs as root. */
export function loopCardsPossible(): boolean {
  try {
    return process.getuid?.() === 0 && !!sh('sh', ['-c', 'command -v losetup && command -v mkfs.exfat && command -v mount.exfat-fuse']);
  } catch {
    return false;
  }
}

export class LoopCard {
  readonly dir = mkdtempSync(join(tmpdir(), 'vansig-card-'));
  readonly image = join(this.dir, 'card.img');
  readonly mount = join(this.dir, 'mnt');
  device = '';
  constructor(label: string, size = '64M') {
    mkdirSync(this.mount);
    sh('truncate', ['-s', size, this.image]);
    sh('mkfs.exfat', ['-L', label, this.image]);
    this.device = sh('losetup', ['--find', '--show', this.image]);
    this.plugIn();
  }
  mounted(): boolean {
    try {
      return sh('findmnt', ['-n', this.mount]) !== '';
    } catch {
      return false;
    }
  }
  plugIn(): void {
    if (!this.mounted()) sh('mount.exfat-fuse', [this.device, this.mount]);
  }
  /** Takes the card out as a user pulls it: its file system goes away, the device stays for plugIn. */
  takeOut(): void {
    if (this.mounted()) execFileSync('umount', [this.mount]);
  }
  remove(): void {
    this.takeOut();
    if (this.device) execFileSync('losetup', ['-d', this.device]);
    rmSync(this.dir, { recursive: true, force: true });
  }
}
