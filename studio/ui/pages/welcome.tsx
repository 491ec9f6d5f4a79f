import { useState } from 'preact/hooks';
import { Logo } from '../logo';
import { Wizard } from './wizard';

/** What a first start shows: a warm hello and the three questions that make the first show. */
export function WelcomeScreen() {
  const [step, setStep] = useState(1);
  const past = step > 1;
  return (
    <main class={past ? 'welcome past-first' : 'welcome'}>
      <div class="welcome-glow" aria-hidden="true" />
      <div class="welcome-inner">
        <Logo />
        <h1 class="welcome-title">Let's make your first show.</h1>
        {past ? null : (
          <p class="welcome-lead">Three quick questions, then your show is ready for the screen. It is free, and there is nothing to sign up for.</p>
        )}
        <Wizard inDialog={false} onStep={setStep} />
      </div>
    </main>
  );
}
