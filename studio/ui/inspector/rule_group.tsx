import { Segmented } from '../controls/choices';
import { Disclosure } from '../controls/disclosure';
import { Icon } from '../controls/icon';
import { useStudio } from '../shell/context';
import { DAY_KEYS, DAY_NAMES, describeRule, hasLimits } from '../../model/rules';
import type { Rule, Slide } from '../../model/types';
import { Group } from './group';
import { LimitBox } from './limit_box';
import { certainTimes, markedDays, toggleDay, withDays, withField, type RuleField } from './rule_edit';

/** "When it shows": all the time, or only on some days, hours and dates. */
export function RuleGroup({ slide }: { slide: Slide }) {
  const { ops } = useStudio();
  const rule = slide.rule;
  const limited = certainTimes(rule);
  const setRule = (next: Rule | null, undo: true | string) =>
    ops.changeSlide(slide.id, (s) => {
      s.rule = next;
    }, undo);
  // Each edit starts from the slide's rule as it is now, not as last drawn: two boxes committed
  // before the next drawing both keep what was typed in them.
  const inRule = (edit: (current: Rule | null | undefined) => Rule) =>
    ops.changeSlide(slide.id, (s) => {
      s.rule = edit(s.rule);
    }, 'rule');
  const setField = (field: RuleField) => (value: string) => inRule((current) => withField(current, field, value));
  const marked = markedDays(rule);
  const chip = hasLimits(rule) ? (
    <span class="insp-rule-chip">
      <Icon name="clock" size={15} />
      {describeRule(rule)}
    </span>
  ) : undefined;
  return (
    <Group title="When it shows" side={chip}>
      <Segmented<'all' | 'some'>
        label="When it shows"
        hideLabel
        options={[
          { value: 'all', label: 'All the time' },
          { value: 'some', label: 'Only at certain times' },
        ]}
        value={limited ? 'some' : 'all'}
        onChange={(v) => setRule(v === 'some' ? { open: true } : null, true)}
      />
      {limited ? (
        <div class="insp-rule">
          <p class="insp-hint">For example a breakfast menu that shows only in the morning. Leave a box empty for no limit.</p>
          <div class="control-label" id={`days-${slide.id}`}>On these days</div>
          <div class="insp-days" role="group" aria-labelledby={`days-${slide.id}`}>
            {DAY_KEYS.map((d) => (
              <button key={d} type="button" class="insp-chip day" aria-pressed={marked.includes(d) ? 'true' : 'false'} onClick={() => inRule((current) => withDays(current, toggleDay(current, d)))}>
                {DAY_NAMES[d]}
              </button>
            ))}
          </div>
          <div class="insp-pair">
            <LimitBox label="From this time" type="time" value={rule?.from} onChange={setField('from')} />
            <LimitBox label="Until this time" type="time" value={rule?.to} onChange={setField('to')} />
          </div>
          <Disclosure label="Only between two dates" startOpen={!!(rule?.start || rule?.end)}>
            <div class="insp-pair">
              <LimitBox label="First day" type="date" value={rule?.start} onChange={setField('start')} />
              <LimitBox label="Last day" type="date" value={rule?.end} onChange={setField('end')} />
            </div>
          </Disclosure>
          <p class="insp-hint">The screen goes by its own clock. Use “Watch it” to see what plays on a given day.</p>
        </div>
      ) : null}
    </Group>
  );
}
