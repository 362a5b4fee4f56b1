// The ceiling count: games towards the ceiling, the limit after each bonus type, the carry across
// a reset, and the cycle ceiling.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ceiling, lastBonusType } from '../../rxq7counter/web/lib/ceiling.js';
import { fmtField } from '../../rxq7counter/web/lib/fields.js';

const B = (type, g) => ({ type, g });
const machine = ({ since = 0, phase = 'normal', history = [], carry = [], carryTenjo = false, carryCycle = true } = {}) => ({
  stats: { gamesSince: since, phase }, settings: {}, history, points: [], carry, carryTenjo, carryCycle,
});

test('plain ceiling: games since the last resetting bonus', () => {
  const cases = [
    // [what, machine, options, games, left]
    ['no bonus yet', machine({ since: 250 }), { tenjo: 999 }, 250, 749],
    ['REG switched off: a REG at 300 and 200 since', machine({ since: 200, history: [B('BIG', 80), B('REG', 300)] }), { tenjo: 999, tenjoReg: false }, 500, 499],
    ['REG resets by default', machine({ since: 200, history: [B('BIG', 80), B('REG', 300)] }), { tenjo: 999 }, 200, 799],
    ['"0" and 0 switch a reset off', machine({ since: 10, history: [B('BIG', 40), B('REG', 5)] }), { tenjo: 100, tenjoReg: '0', tenjoBig: 0 }, 55, 45],
    ['CT entries never reset', machine({ since: 10, history: [B('BIG', 40), B('CT', 30)] }), { tenjo: 100 }, 10, 90],
    ['a resetting bonus running', machine({ since: 300, phase: 'big', history: [B('REG', 50)] }), { tenjo: 999 }, 0, 999],
    ['a running bonus that does not reset', machine({ since: 300, phase: 'reg', history: [B('BIG', 50)] }), { tenjo: 999, tenjoReg: false }, 300, 699],
    ['past the ceiling', machine({ since: 1200 }), { tenjo: 999 }, 1200, 0],
    ['no ceiling set', machine({ since: 1200 }), {}, 1200, 0],
    ['limit after a REG', machine({ since: 100, history: [B('REG', 5)] }), { tenjo: 999, tenjoAfterReg: 600, tenjoAfterBig: 800 }, 100, 500],
    ['limit after a BIG', machine({ since: 100, history: [B('BIG', 5)] }), { tenjo: 999, tenjoAfterReg: 600, tenjoAfterBig: 800 }, 100, 700],
    ['limit after a BIG of 0 is the common one', machine({ since: 100, history: [B('BIG', 5)] }), { tenjo: 999, tenjoAfterReg: 600 }, 100, 899],
    ['numeric strings', machine({ since: 100 }), { tenjo: '999' }, 100, 899],
    ['a negative ceiling is none', machine({ since: 100 }), { tenjo: -5 }, 100, 0],
  ];
  for (const [what, m, o, games, left] of cases) {
    const c = ceiling(m, o);
    assert.deepEqual([c.games, c.left], [games, left], what);
  }
});

test('the carry continues the count only when it counts for the ceiling', () => {
  const carry = [B('BIG', 100), B('REG', 70), B('CARRY', 90)];
  const base = { since: 20, history: [B('REG', 30)], carry };
  const cases = [
    ['carry ignored', { ...base }, { tenjo: 999, tenjoReg: false }, 50],
    ['carry walked to the BIG', { ...base, carryTenjo: true }, { tenjo: 999, tenjoReg: false }, 210],
    ['history resets first', { ...base, carryTenjo: true }, { tenjo: 999 }, 20],
    ['CARRY never resets', { since: 5, carry: [B('CARRY', 90)], carryTenjo: true }, { tenjo: 999 }, 95],
  ];
  for (const [what, m, o, games] of cases) assert.equal(ceiling(machine(m), o).games, games, what);
});

test('the last bonus type: running, history, then the counted carry', () => {
  assert.equal(lastBonusType(machine({ phase: 'reg', history: [B('BIG', 1)] })), 'REG');
  assert.equal(lastBonusType(machine({ history: [B('BIG', 1), B('CT', 1)] })), 'BIG');
  assert.equal(lastBonusType(machine({ carry: [B('REG', 1), B('CARRY', 3)] })), '');
  assert.equal(lastBonusType(machine({ carry: [B('REG', 1), B('CARRY', 3)], carryTenjo: true })), 'REG');
  assert.equal(lastBonusType({}), '');
});

test('cycle ceiling: the count restarts at the bonus that comes after the cycle', () => {
  const cases = [
    ['600 + 500 reset at the second bonus', { since: 120, history: [B('BIG', 600), B('REG', 500)] }, { tenjoCycle: 1000 }, 120, 880],
    ['below the cycle nothing resets', { since: 120, history: [B('BIG', 300), B('REG', 400)] }, { tenjoCycle: 1000 }, 820, 180],
    ['BIG only: a REG past the cycle keeps counting', { since: 120, history: [B('BIG', 600), B('REG', 500)] }, { tenjoCycle: 1000, cycleBigOnly: true }, 1220, 0],
    ['BIG only: the BIG after it resets', { since: 7, history: [B('BIG', 600), B('REG', 500), B('BIG', 10)] }, { tenjoCycle: 1000, cycleBigOnly: true }, 7, 993],
    ['CT skipped', { since: 0, history: [B('CT', 900), B('BIG', 100)] }, { tenjoCycle: 1000 }, 100, 900],
    ['the cycle ignores the plain limits', { since: 10 }, { tenjoCycle: 500, tenjo: 999 }, 10, 490],
    ['carry first, CARRY never resets', { since: 50, carry: [B('BIG', 400), B('CARRY', 700)], history: [B('REG', 10)] }, { tenjoCycle: 1000 }, 50, 950],
    ['carry left out when it does not count for the cycle', { since: 50, carry: [B('BIG', 400), B('CARRY', 700)], history: [B('REG', 10)], carryCycle: false }, { tenjoCycle: 1000 }, 60, 940],
    ['a BIG running once the cycle is reached', { since: 1000, phase: 'big' }, { tenjoCycle: 1000 }, 0, 1000],
    ['a BIG running before the cycle', { since: 999, phase: 'big' }, { tenjoCycle: 1000 }, 999, 1],
    ['a REG running with BIG only keeps the count', { since: 1000, phase: 'reg' }, { tenjoCycle: 1000, cycleBigOnly: true }, 1000, 0],
  ];
  for (const [what, m, o, games, left] of cases) {
    const c = ceiling(machine(m), o);
    assert.deepEqual([c.games, c.left, c.cycle], [games, left, true], what);
  }
});

test('the ceiling fields take the widget options', () => {
  const m = machine({ since: 200, history: [B('BIG', 80), B('REG', 300)] });
  assert.equal(fmtField('tenjoG', m, { tenjoReg: false }), '500');
  assert.equal(fmtField('tenjoLeft', m, { tenjo: 999, tenjoReg: false }), '499');
  assert.equal(fmtField('tenjoLeft', m, {}), '0');
});
