// The staff menu: opened by five quick taps in the top left corner, or by holding Back (Escape on
// a keyboard) for three seconds; it asks for the staff code before it offers anything.
import { el } from './dom';
import type { StaffAction } from './source';

const TAPS = 5;
const TAP_WINDOW_MS = 4000;
const HOLD_MS = 3000;
const IDLE_MS = 60_000;
const TRIES = 5;
const LOCK_MS = 60_000;
const BACK_KEYS = new Set(['Escape', 'GoBack', 'BrowserBack']);

/** Counts taps: five within a few seconds open the menu. */
export class TapCounter {
  private times: number[] = [];
  /** Answers whether this tap completes the series. */
  tap(at: number): boolean {
    this.times = [...this.times.filter((t) => at - t <= TAP_WINDOW_MS), at];
    if (this.times.length < TAPS) return false;
    this.times = [];
    return true;
  }
}

/** Checks typed codes; too many wrong ones in a row lock it for a minute. */
export class CodeCheck {
  private wrong = 0;
  private lockedUntil = 0;
  check(typed: string, code: string, at: number): 'open' | 'wrong' | 'locked' {
    if (at < this.lockedUntil) return 'locked';
    if (code !== '' && typed === code) {
      this.wrong = 0;
      return 'open';
    }
    this.wrong += 1;
    if (this.wrong >= TRIES) {
      this.wrong = 0;
      this.lockedUntil = at + LOCK_MS;
      return 'locked';
    }
    return 'wrong';
  }
}

export interface StaffHooks {
  code(): string;
  act(action: StaffAction): Promise<void>;
  /** Switches the TV off and on again; what happened. */
  testTv(): Promise<string>;
}

export class StaffMenu {
  private readonly taps = new TapCounter();
  private readonly codes = new CodeCheck();
  private holdTimer: ReturnType<typeof setTimeout> | null = null;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly box: HTMLElement,
    corner: HTMLElement,
    private readonly hooks: StaffHooks,
  ) {
    corner.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (this.taps.tap(performance.now())) this.openCode();
    });
    window.addEventListener('keydown', (e) => {
      if (!BACK_KEYS.has(e.key)) return;
      if (this.isOpen) {
        if (!e.repeat) this.close();
        e.preventDefault();
        return;
      }
      if (!this.holdTimer) this.holdTimer = setTimeout(() => this.openCode(), HOLD_MS);
      e.preventDefault();
    });
    window.addEventListener('keyup', (e) => {
      if (BACK_KEYS.has(e.key)) this.cancelHold();
    });
    window.addEventListener('blur', () => this.cancelHold());
    box.addEventListener('pointerdown', () => this.keepAlive());
    box.addEventListener('keydown', () => this.keepAlive());
  }

  get isOpen(): boolean {
    return !this.box.hidden;
  }

  close(): void {
    this.box.hidden = true;
    this.box.replaceChildren();
    if (this.idleTimer) clearTimeout(this.idleTimer);
    document.body.classList.remove('staff-open');
  }

  private cancelHold(): void {
    if (this.holdTimer) clearTimeout(this.holdTimer);
    this.holdTimer = null;
  }

  private keepAlive(): void {
    if (this.idleTimer) clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => this.close(), IDLE_MS);
  }

  private show(...children: Node[]): void {
    this.cancelHold();
    this.box.hidden = false;
    document.body.classList.add('staff-open');
    this.box.replaceChildren(el('div', { class: 'staff-card', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'staff-title' }, ...children));
    this.keepAlive();
  }

  private button(label: string, onClick: () => void, kind = ''): HTMLButtonElement {
    const b = el('button', { type: 'button', class: `staff-button ${kind}`.trim() }, label);
    b.addEventListener('click', onClick);
    return b;
  }

  openCode(note = ''): void {
    const input = el('input', {
      id: 'staff-code',
      type: 'password',
      inputmode: 'numeric',
      autocomplete: 'off',
      maxlength: '12',
      'aria-describedby': 'staff-note',
    });
    const noteLine = el('p', { id: 'staff-note', class: note ? 'staff-note bad' : 'staff-note', role: 'alert' }, note);
    const submit = () => {
      const verdict = this.codes.check(input.value.replace(/\D/g, ''), this.hooks.code(), performance.now());
      if (verdict === 'open') this.openMenu();
      else this.openCode(verdict === 'locked' ? 'Too many tries. Wait a minute, then try again.' : 'That is not the staff code. Try again.');
    };
    input.addEventListener('input', () => {
      input.value = input.value.replace(/\D/g, '');
    });
    input.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      // Else the same key press would also press the menu's first button once it has the focus.
      e.preventDefault();
      submit();
    });
    const pad = el('div', { class: 'staff-pad' });
    for (const key of ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'Clear', '0', 'OK']) {
      pad.append(
        this.button(key, () => {
          if (key === 'Clear') input.value = '';
          else if (key === 'OK') submit();
          else if (input.value.length < 12) input.value += key;
          input.focus();
        }, key === 'OK' ? 'primary' : ''),
      );
    }
    this.show(
      el('h2', { id: 'staff-title' }, 'Staff only'),
      el('label', { for: 'staff-code' }, 'Type the staff code'),
      input,
      noteLine,
      pad,
      this.button('Back to the show', () => this.close(), 'quiet'),
    );
    input.focus();
  }

  private openMenu(note = ''): void {
    const act = (action: StaffAction, done: string) => async () => {
      try {
        await this.hooks.act(action);
        if (action === 'quit') return;
        this.close();
        if (done) this.flash(done);
      } catch (err) {
        this.openMenu(err instanceof Error ? err.message : String(err));
      }
    };
    const first = this.button('Connect to Vantor Redavez Studio', act('connect', ''), 'primary');
    this.show(
      el('h2', { id: 'staff-title' }, 'What would you like to do?'),
      first,
      this.button("Test the TV's power", () => void this.testTv()),
      this.button('Forget the show on this screen', () => this.confirmForget(act('forget_show', 'The show is forgotten.'))),
      this.button('Close the player', act('quit', '')),
      el('p', { class: note ? 'staff-note bad' : 'staff-note', role: 'alert' }, note),
      this.button('Back to the show', () => this.close(), 'quiet'),
    );
    first.focus();
  }

  private async testTv(): Promise<void> {
    this.show(
      el('h2', { id: 'staff-title' }, "Testing the TV's power"),
      el('p', { role: 'status' }, 'The TV switches off, then on again after a few seconds.'),
    );
    let said: string;
    let ok = true;
    try {
      said = await this.hooks.testTv();
    } catch (err) {
      said = err instanceof Error ? err.message : String(err);
      ok = false;
    }
    this.show(
      el('h2', { id: 'staff-title' }, ok ? 'The TV answered' : 'The TV could not be switched'),
      el('p', { class: ok ? 'staff-note' : 'staff-note bad', role: 'alert' }, said),
      this.button('Back to the menu', () => this.openMenu(), 'primary'),
    );
  }

  private confirmForget(forget: () => void): void {
    const keep = this.button('Keep it', () => this.openMenu(), 'primary');
    this.show(
      el('h2', { id: 'staff-title' }, 'Forget the show on this screen?'),
      el('p', {}, 'The screen stops playing it and waits for a new show from a card or from Vantor Redavez Studio.'),
      keep,
      this.button('Yes, forget it', forget, 'danger'),
    );
    keep.focus();
  }

  private flash(text: string): void {
    this.show(el('h2', { id: 'staff-title' }, text));
    setTimeout(() => this.close(), 2500);
  }
}
