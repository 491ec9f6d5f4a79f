// The Wi-Fi joining text phones read from a square code: WIFI:T:<kind>;S:<name>;P:<password>;;

export const GUEST_NETWORK = 'Guest';

export const isWifi = (value: string | null | undefined): boolean => /^wifi:/i.test(value ?? '');

const escape = (text: string): string => text.replace(/[\\;,:"]/g, (c) => '\\' + c);

export function wifiText(name: string, password: string): string {
  const kind = password ? 'WPA' : 'nopass';
  return `WIFI:T:${kind};S:${escape(name)};${password ? `P:${escape(password)};` : ''};`;
}

/** The named field ("S" or "P") of a Wi-Fi text, with its backslashes taken out; empty when absent. */
export function wifiField(value: string, key: 'S' | 'P'): string {
  const body = value.replace(/^wifi:/i, '');
  let field = '';
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c === '\\' && i + 1 < body.length) {
      field += body[++i];
    } else if (c === ';') {
      if (field.startsWith(key + ':')) return field.slice(2);
      field = '';
    } else {
      field += c;
    }
  }
  return field.startsWith(key + ':') ? field.slice(2) : '';
}
