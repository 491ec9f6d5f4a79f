import { render } from 'preact';

// Placeholder start page; the app shell replaces it.
function Start() {
  return <main style={{ color: '#EDEDED', font: '16px sans-serif', padding: '48px' }}>
    <h1>Vantor Redavez Studio</h1>
  </main>;
}

render(<Start />, document.getElementById('app')!);
