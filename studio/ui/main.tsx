import { render } from 'preact';
import { getBridge } from '../bridge/bridge';

// Minimal boot: the bridge, the saved document, and the automation hook.
async function boot() {
  const backend = getBridge();
  (window as unknown as { __studio: unknown }).__studio = { backend };
  const { json } = await backend.loadState();
  render(
    <main style={{ color: '#EDEDED', font: '16px sans-serif', padding: '48px' }}>
      <h1>Vantor Redavez Studio</h1>
      <p data-testid="saved">{json ? 'Your work is loaded.' : 'Nothing saved yet.'}</p>
    </main>,
    document.getElementById('app')!,
  );
}

void boot();
