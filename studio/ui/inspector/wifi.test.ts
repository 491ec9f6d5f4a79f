import { describe, expect, it } from 'vitest';
import { isWifi, wifiField, wifiText } from './wifi';

describe('Wi-Fi code text', () => {
  it.each([
    ['Guest', '', 'WIFI:T:nopass;S:Guest;;'],
    ['Café', 'pw', 'WIFI:T:WPA;S:Café;P:pw;;'],
    ['a;b', 'x:y', 'WIFI:T:WPA;S:a\\;b;P:x\\:y;;'],
    ['back\\slash', 'q"u,o', 'WIFI:T:WPA;S:back\\\\slash;P:q\\"u\\,o;;'],
  ])('builds name %j with password %j', (name, password, text) => {
    expect(wifiText(name, password)).toBe(text);
    expect(wifiField(text, 'S')).toBe(name);
    expect(wifiField(text, 'P')).toBe(password);
  });

  it('reads a name that ends in an escaped backslash up to the real semicolon', () => {
    expect(wifiField('WIFI:T:WPA;S:ab\\\\;P:pw;;', 'S')).toBe('ab\\');
    expect(wifiField('WIFI:T:WPA;S:ab\\\\;P:pw;;', 'P')).toBe('pw');
  });

  it('reads fields in any order and answers empty for a missing one', () => {
    expect(wifiField('WIFI:S:Shop;T:WPA;P:secret;;', 'S')).toBe('Shop');
    expect(wifiField('WIFI:T:nopass;S:Shop;;', 'P')).toBe('');
  });

  it('tells a Wi-Fi text in any case from a web address', () => {
    expect(isWifi('wifi:T:nopass;S:x;;')).toBe(true);
    expect(isWifi('https://example.com/wifi:')).toBe(false);
  });
});
