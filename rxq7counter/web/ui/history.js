// The history page (/history): a month calendar of the archive's sessions, the month's totals,
// the cumulative difference over the month and the year, a day's sessions with 読込 and 削除,
// the lifetime figures per model and the CSV download. The decisions are lib/history-calendar.js;
// this module only draws and asks the core. The body carries data-month and data-loads (the
// number of months drawn) for tests.
//
// The first month is asked for as soon as this module runs, and the module imports only what
// drawing it needs: the dialogs, the notices and the undo offer load on first use (and after the
// first drawing, so a click does not wait for them).
import {
  WEEKDAYS, CLASS_HEADS, MODEL_HEADS, addMonths, calendarWeeks, count, cumulative, dayTotals, deleteQuestion,
  exportUrl, modelRows, monthKey, monthOfDate, monthRange, monthUrls, parseMonth, rowsOfDay, sessionParts,
  sessionSummary, signClass, signed, totalsOf, valueRange, yearRange,
} from '../lib/history-calendar.js';
import { api } from './api.js';
import { el } from './dom.js';

const $ = (id) => document.getElementById(id);
const SVG = 'http://www.w3.org/2000/svg';

const state = {
  month: parseMonth(new URLSearchParams(location.search).get('month')) || monthOfDate(new Date()),
  rows: [],
  yearDays: [],
  day: '',
  loads: 0,
};

const toolkit = () => import('./toolkit.js').then((m) => m.UI);
const toast = (text, kind) => toolkit().then((UI) => UI.toast(text, kind));
const toastError = (err) => toast(err.message, 'err');

// The month's rows and the sums per day of its year (all the yearly line needs).
function askMonth(month) {
  const urls = monthUrls(month);
  return Promise.all([api(urls.rows), api(urls.yearDays)]);
}

function showMonth([month, year]) {
  state.rows = month.sessions || [];
  state.yearDays = year.days || [];
  if (!state.day || !state.day.startsWith(monthKey(state.month))) state.day = '';
  drawAll();
  state.loads += 1;
  document.body.dataset.month = monthKey(state.month);
  document.body.dataset.loads = String(state.loads);
}

async function loadMonth() {
  showMonth(await askMonth(state.month));
}

const askModels = () => api('/api/history/models');
const showModels = (r) => drawModels(modelRows(r.models || []));

async function loadModels() {
  showModels(await askModels());
}

function drawAll() {
  $('month-title').textContent = state.month.y + '年' + state.month.m + '月';
  $('csv').href = exportUrl(monthRange(state.month));
  drawCalendar();
  drawTotals();
  drawChart($('chart-month'), cumulative(state.rows, monthRange(state.month).from, monthRange(state.month).to));
  const y = yearRange(state.month);
  $('year-caption').textContent = state.month.y + '年';
  drawChart($('chart-year'), cumulative(state.yearDays, y.from, y.to));
  drawDay();
}

function drawWeekdays() {
  $('weekdays').replaceChildren(...WEEKDAYS.map((w, i) => el('th', i === 0 ? 'sun' : i === 6 ? 'sat' : '', w)));
}

function dayCell(cell, days) {
  const td = el('td', 'day');
  if (!cell) {
    td.classList.add('blank');
    return td;
  }
  td.dataset.date = cell.date;
  if (cell.weekday === 0) td.classList.add('sun');
  if (cell.weekday === 6) td.classList.add('sat');
  if (cell.date === state.day) td.classList.add('chosen');
  td.append(el('div', 'num', String(cell.day)));
  const t = days.get(cell.date);
  if (t) {
    td.classList.add('played');
    td.append(el('div', 'diff ' + signClass(t.diff), signed(t.diff)));
    td.append(el('div', 'games', count(t.games) + 'G'));
    td.append(el('div', 'bonus', 'B' + count(t.big) + ' R' + count(t.reg)));
  }
  td.addEventListener('click', () => {
    state.day = cell.date;
    drawCalendar();
    drawDay();
  });
  return td;
}

function drawCalendar() {
  const days = dayTotals(state.rows);
  const weeks = calendarWeeks(state.month).map((w) => {
    const tr = el('tr');
    tr.append(...w.map((cell) => dayCell(cell, days)));
    return tr;
  });
  $('weeks').replaceChildren(...weeks);
}

function drawTotals() {
  const t = totalsOf(state.rows);
  const items = [
    ['差枚', signed(t.diff), signClass(t.diff)], ['収支', signed(t.money) + '円', signClass(t.money)],
    ['ゲーム数', count(t.games)], ['BIG', count(t.big)], ['REG', count(t.reg)],
    ['稼働', count(t.sessions) + '回'],
  ];
  const nodes = [];
  for (const [k, v, cls] of items) {
    nodes.push(el('dt', '', k));
    const dd = el('dd', cls || '', v);
    dd.dataset.total = k;
    nodes.push(dd);
  }
  $('totals').replaceChildren(...nodes);
}

function svgNode(tag, attrs) {
  const n = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) n.setAttribute(k, String(v));
  return n;
}

function drawChart(svg, points) {
  const w = 300;
  const h = 120;
  const { min, max } = valueRange(points);
  const x = (i) => (points.length > 1 ? (i / (points.length - 1)) * w : 0);
  const y = (v) => h - 6 - ((v - min) / (max - min)) * (h - 12);
  const line = points.map((p, i) => x(i).toFixed(1) + ',' + y(p.value).toFixed(1)).join(' ');
  const last = points.length ? points[points.length - 1].value : 0;
  svg.replaceChildren(
    svgNode('line', { x1: 0, x2: w, y1: y(0), y2: y(0), class: 'zero' }),
    svgNode('polyline', { points: line, class: 'line ' + signClass(last) }),
  );
  svg.dataset.last = String(last);
}

function sessionItem(r) {
  const li = el('li', 'session');
  li.dataset.id = String(r.id);
  // The line breaks between its parts only, never inside "差枚 +200".
  const summary = el('span', 'summary');
  sessionParts(r).forEach((part, i) => {
    if (i) summary.append('　');
    summary.append(el('span', 'part', part));
  });
  li.append(summary);
  const pick = el('select', 'machine');
  pick.title = '読み込む台';
  for (let m = 1; m <= 4; m++) {
    const o = el('option', '', m + '台目');
    o.value = String(m);
    pick.append(o);
  }
  pick.value = String(r.machine || 1);
  const load = el('button', 'load', '読込');
  load.type = 'button';
  load.addEventListener('click', () => loadSession(r, Number(pick.value)));
  const del = el('button', 'danger delete', '削除');
  del.type = 'button';
  del.addEventListener('click', () => askDelete(r));
  li.append(pick, load, del);
  return li;
}

function drawDay() {
  const list = $('day-sessions');
  if (!state.day) {
    $('day-title').textContent = '日付を選んでください';
    list.replaceChildren();
    return;
  }
  const rows = rowsOfDay(state.rows, state.day);
  $('day-title').textContent = state.day + ' の記録';
  list.replaceChildren(...(rows.length ? rows.map(sessionItem) : [el('li', 'none', '記録はありません')]));
}

async function loadSession(r, m) {
  try {
    const a = await api('/api/history/load?id=' + r.id + '&m=' + m, '');
    const { offerUndo } = await import('./console-undo.js');
    offerUndo(m, m + '台目に読み込みました（' + sessionSummary(r) + '）。自動保存: ' + a.snapshot);
    await loadMonth();
  } catch (err) {
    toastError(err);
  }
}

async function askDelete(r) {
  const UI = await toolkit();
  UI.open('記録の削除', el('p', 'ui-msg', deleteQuestion(r)), [
    { label: 'キャンセル' },
    {
      label: '削除する',
      style: 'danger',
      fn: async () => {
        try {
          await api('/api/history/delete?id=' + r.id, '');
          UI.toast('削除しました');
          await Promise.all([loadMonth(), loadModels()]);
        } catch (err) {
          toastError(err);
        }
      },
    },
  ]);
}

// The lifetime figures in two tables of one row per model: the counts and probabilities, then
// the payout classes' 1/x (side by side, the classes would not fit a 1280 px window).
function drawModels(models) {
  $('model-heads').replaceChildren(...MODEL_HEADS.map((h) => el('th', '', h)));
  $('class-heads').replaceChildren(el('th', '', MODEL_HEADS[0]), ...CLASS_HEADS.map((h) => el('th', 'cls', h)));
  const rows = models.map((m) => {
    const tr = el('tr');
    tr.append(el('th', 'name', m.name));
    m.cells.forEach((c, i) => tr.append(el('td', i === m.cells.length - 1 ? m.diffClass : '', c)));
    return tr;
  });
  const classRows = models.map((m) => {
    const tr = el('tr');
    tr.append(el('th', 'name', m.name));
    for (const c of m.classes) tr.append(el('td', 'cls', c));
    return tr;
  });
  $('model-rows').replaceChildren(...(rows.length ? rows : [noModels(MODEL_HEADS.length)]));
  $('class-rows').replaceChildren(...(classRows.length ? classRows : [noModels(CLASS_HEADS.length + 1)]));
}

function noModels(columns) {
  const tr = el('tr');
  const td = el('td', 'none', 'まだ記録がありません');
  td.colSpan = columns;
  tr.append(td);
  return tr;
}

function goMonth(delta) {
  state.month = delta === 0 ? monthOfDate(new Date()) : addMonths(state.month, delta);
  const u = new URL(location.href);
  u.searchParams.set('month', monthKey(state.month));
  window.history.replaceState(null, '', u.toString());
  loadMonth().catch(toastError);
}

function start() {
  const month = askMonth(state.month);
  const models = askModels();
  drawWeekdays();
  $('prev').addEventListener('click', () => goMonth(-1));
  $('next').addEventListener('click', () => goMonth(1));
  $('today').addEventListener('click', () => goMonth(0));
  Promise.all([month.then(showMonth), models.then(showModels)])
    .catch(toastError)
    .finally(() => {
      document.body.dataset.ready = '1';
      import('./console-undo.js').catch(() => {});
    });
}

// Only on the history page (a test may import every module on another page).
if ($('calendar')) start();
