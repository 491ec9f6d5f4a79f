// Display wordings for counts, durations, byte sizes and time spans. Halves round upwards.

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

const oneDecimal = (n: number): string => (Math.round(n * 10) / 10).toFixed(1);

export function count(n: number, word: string, plural: string = word + 's'): string {
  return `${n} ${n === 1 ? word : plural}`;
}

/** For slide captions: "59 sec", "1 min 30 sec", "2 min". */
export function shortDuration(seconds: number): string {
  const s = Math.round(seconds);
  if (s < 60) return `${s} sec`;
  const minutes = Math.floor(s / 60);
  const rest = s - minutes * 60;
  return rest === 0 ? `${minutes} min` : `${minutes} min ${rest} sec`;
}

/** For show lengths: "1 second", "59 seconds", "about 2 minutes". */
export function longDuration(seconds: number): string {
  const s = Math.round(seconds);
  if (s < 60) return count(s, 'second');
  const minutes = Math.round(s / 60);
  return `about ${count(minutes, 'minute')}`;
}

export function byteSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes)) return '';
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${Math.round(bytes / KB)} KB`;
  if (bytes < GB) {
    const mb = Math.round((bytes / MB) * 10) / 10;
    return mb < 10 ? `${mb.toFixed(1)} MB` : `${Math.round(bytes / MB)} MB`;
  }
  return `${oneDecimal(bytes / GB)} GB`;
}

/** For "sent" and "last heard" lines; `spanMs` is how long ago. */
export function timeAgo(spanMs: number): string {
  const minutes = Math.round(spanMs / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${count(minutes, 'minute')} ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${count(hours, 'hour')} ago`;
  const days = Math.round(hours / 24);
  return days === 1 ? 'yesterday' : `${days} days ago`;
}
