// The logo mark: a screen with a play mark in signal orange. Its word-mark is set in the display face.

export function LogoMark({ size = 44 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 48 48" role="img" aria-label="Vantor Redavez">
      <rect x="2" y="2" width="44" height="44" rx="12" fill="var(--signal)" />
      <rect x="11" y="13" width="26" height="18" rx="3" fill="none" stroke="var(--on-signal)" stroke-width="3.2" />
      <path d="M21.5 18.2v7.6l6.3-3.8z" fill="var(--on-signal)" />
      <path d="M18 36h12" stroke="var(--on-signal)" stroke-width="3.2" stroke-linecap="round" />
    </svg>
  );
}

export function Logo() {
  return (
    <div class="logo" role="img" aria-label="Vantor Redavez">
      <LogoMark size={46} />
      <span class="logo-word" aria-hidden="true">
        <span class="logo-name">Vantor Redavez</span>
        <span class="logo-sub">Studio</span>
      </span>
    </div>
  );
}
