// The properties panel's inputs, one builder per kind. Each gets the property, the value to show
// and `ctx`: set(value) writes the property (on `input` and on `change` alike), and the lists the
// choices come from (installed fonts, uploaded pictures, the CT name). The field that holds the
// value is marked `data-prop` with the key; the whole input is marked `data-kind`.

import { alphaOf, pickedColor, readColor, sliderOf, writeColor } from '../lib/editor-color.js';
import {
  columnRows, columnsValue, fieldChoices, fontChoices, imageChoices, inputValue, insertText, moveRow,
  OTHER_FONT, PLACEHOLDERS, typedFont,
} from '../lib/editor-inputs.js';
import { el, setColor, setFont } from './dom.js';
import { UI } from './toolkit.js';
import { soundInput } from './editor-sound-input.js';

const str = (v) => (v === undefined || v === null ? '' : String(v));

function option(value, label, family) {
  const o = el('option', '', label);
  o.value = value;
  if (family) setFont(o, family);
  return o;
}

function onEdit(input, fn) {
  input.addEventListener('input', fn);
  input.addEventListener('change', fn);
}

function mark(e, prop) {
  e.dataset.prop = prop.key;
  return e;
}

function numberInput(prop, value, ctx) {
  const i = mark(el('input', 'ed-num'), prop);
  i.type = 'number';
  i.step = String(prop.step || 1);
  i.value = str(value);
  onEdit(i, () => ctx.set(inputValue('number', i.value)));
  return i;
}

function boolInput(prop, value, ctx) {
  const wrap = el('label', 'ed-check');
  const i = mark(el('input'), prop);
  i.type = 'checkbox';
  i.checked = value === true;
  i.addEventListener('change', () => ctx.set(i.checked));
  wrap.append(i, el('span', '', 'する'));
  return wrap;
}

function selectInput(prop, value, ctx) {
  const s = mark(el('select', 'ed-wide'), prop);
  const opts = prop.options || [];
  s.append(...opts.map(([v, label]) => option(v, label)));
  if (!opts.some(([v]) => v === str(value))) s.append(option(str(value), str(value)));
  s.value = str(value);
  s.addEventListener('change', () => ctx.set(s.value));
  return s;
}

function textInput(prop, value, ctx) {
  const i = mark(el('input', 'ed-wide'), prop);
  i.type = 'text';
  i.value = str(value);
  onEdit(i, () => ctx.set(i.value));
  return i;
}

function textareaInput(prop, value, ctx) {
  const box = el('div', 'ed-textarea');
  const t = mark(el('textarea', 'ed-wide'), prop);
  t.rows = 3;
  t.value = str(value);
  onEdit(t, () => ctx.set(t.value));
  box.append(t);
  if (prop.key === 'text') {
    const row = el('div', 'ed-chips');
    row.append(el('span', 'ed-chips-label', 'クリックで挿入：'));
    for (const ph of PLACEHOLDERS) {
      const b = el('button', 'ed-chip', ph);
      b.type = 'button';
      // Keeps the caret where it is: the text area does not lose its focus to the button.
      b.addEventListener('mousedown', (e) => e.preventDefault());
      b.addEventListener('click', () => {
        const r = insertText(t.value, t.selectionStart, t.selectionEnd, ph);
        t.value = r.text;
        t.focus();
        t.setSelectionRange(r.caret, r.caret);
        ctx.set(t.value);
      });
      row.append(b);
    }
    box.append(row);
  }
  return box;
}

/** Colour: swatch, picker, opacity slider, text field and "透明". */
export function colorInput(prop, value, ctx) {
  const box = el('div', 'ed-color');
  box.dataset.kind = 'color';
  const swatch = el('span', 'ed-swatch');
  const chip = el('span', 'ed-swatch-fill');
  swatch.append(chip);
  const picker = el('input', 'ed-picker');
  picker.type = 'color';
  const slider = el('input', 'ed-alpha');
  slider.type = 'range';
  slider.min = '0';
  slider.max = '100';
  slider.title = '不透明度（左ほど透明）';
  const text = mark(el('input', 'ed-ctext'), prop);
  text.type = 'text';
  text.placeholder = 'なし';
  const clear = el('button', 'ed-clear', '透明');
  clear.type = 'button';
  let alpha = 1;
  const show = (t, fromText) => {
    const c = readColor(t);
    alpha = c.alpha;
    picker.value = c.hex;
    slider.value = String(sliderOf(c.alpha));
    setColor(chip, 'backgroundColor', t.trim() === '' ? '' : writeColor(c.hex, c.alpha));
    if (!fromText) text.value = t;
  };
  show(str(value));
  onEdit(picker, () => {
    const r = pickedColor(picker.value, alpha);
    show(r.text);
    ctx.set(r.text);
  });
  slider.addEventListener('input', () => {
    const t = writeColor(picker.value, alphaOf(slider.value));
    show(t);
    ctx.set(t);
  });
  onEdit(text, () => {
    show(text.value, true);
    ctx.set(text.value);
  });
  clear.addEventListener('click', () => {
    show('transparent');
    ctx.set('transparent');
  });
  swatch.append(picker);
  box.append(swatch, slider, text, clear);
  return box;
}

function fontInput(prop, value, ctx) {
  const s = mark(el('select', 'ed-wide'), prop);
  const fill = (cur) => {
    const { groups, extra } = fontChoices(ctx.fonts, cur);
    s.replaceChildren(...groups.map((g) => {
      const og = el('optgroup');
      og.label = g.label;
      og.append(...g.options.map((o) => option(o.value, o.label, o.family)));
      return og;
    }));
    if (extra) s.append(option(extra.value, extra.label));
    s.append(option(OTHER_FONT, 'その他のフォント名…'));
    s.value = cur;
    s.dataset.current = cur;
  };
  fill(str(value));
  s.addEventListener('change', async () => {
    if (s.value !== OTHER_FONT) {
      s.dataset.current = s.value;
      ctx.set(s.value);
      return;
    }
    const was = s.dataset.current;
    s.value = was;
    const answer = await UI.prompt('フォント名', 'Windowsにインストールされているフォント名', '');
    const v = answer === null ? '' : typedFont(answer);
    if (!v) return;
    fill(v);
    ctx.set(v);
  });
  return s;
}

function fieldInput(prop, value, ctx) {
  const s = mark(el('select', 'ed-wide'), prop);
  const groups = fieldChoices();
  s.append(...groups.map((g) => {
    const og = el('optgroup');
    og.label = g.label;
    og.append(...g.options.map((o) => option(o.value, o.label)));
    return og;
  }));
  const cur = str(value);
  if (!groups.some((g) => g.options.some((o) => o.value === cur))) s.append(option(cur, cur));
  s.value = cur;
  s.addEventListener('change', () => ctx.set(s.value));
  return s;
}

function imageInput(prop, value, ctx) {
  const box = el('div', 'ed-image');
  box.dataset.kind = 'image';
  const text = mark(el('input', 'ed-wide'), prop);
  text.type = 'text';
  text.value = str(value);
  onEdit(text, () => ctx.set(text.value));
  const pick = el('select', 'ed-wide ed-imgpick');
  const fill = () => {
    pick.replaceChildren(option('', '画像を選ぶ…'), ...imageChoices(ctx.images()).map((o) => option(o.value, o.label)));
    pick.value = '';
  };
  fill();
  pick.addEventListener('change', () => {
    if (!pick.value) return;
    text.value = pick.value;
    ctx.set(pick.value);
    pick.value = '';
  });
  const file = el('input', 'ed-file');
  file.type = 'file';
  file.accept = 'image/png,image/jpeg,image/gif,image/webp,image/svg+xml,.png,.jpg,.jpeg,.gif,.webp,.svg';
  file.hidden = true;
  const up = el('button', 'ed-upload', 'アップロード');
  up.type = 'button';
  up.addEventListener('click', () => file.click());
  file.addEventListener('change', async () => {
    const f = file.files && file.files[0];
    file.value = '';
    if (!f) return;
    const url = await ctx.upload(f);
    if (!url) return;
    text.value = url;
    ctx.set(url);
    fill();
  });
  const row = el('div', 'ed-inline');
  row.append(pick, up);
  box.append(text, row, file);
  return box;
}

function columnsInput(prop, value, ctx) {
  const box = mark(el('div', 'ed-cols'), prop);
  box.dataset.kind = 'columns';
  let rows = columnRows(str(value), ctx.ctName);
  const draw = () => {
    box.replaceChildren(...rows.map((r, i) => {
      const line = el('div', 'ed-col' + (r.on ? '' : ' off'));
      line.dataset.col = r.key;
      const cb = el('input');
      cb.type = 'checkbox';
      cb.checked = r.on;
      cb.addEventListener('change', () => {
        rows = rows.map((x, j) => (j === i ? { ...x, on: cb.checked } : x));
        draw();
        ctx.set(columnsValue(rows));
      });
      const mv = (d, label) => {
        const b = el('button', 'ed-mv', label);
        b.type = 'button';
        b.disabled = i + d < 0 || i + d >= rows.length;
        b.addEventListener('click', () => {
          rows = moveRow(rows, i, d);
          draw();
          ctx.set(columnsValue(rows));
        });
        return b;
      };
      const name = el('label', 'ed-col-name', r.header);
      name.prepend(cb);
      line.append(name, mv(-1, '▲'), mv(1, '▼'));
      return line;
    }));
  };
  draw();
  return box;
}

const BUILDERS = {
  number: numberInput, bool: boolInput, select: selectInput, text: textInput, textarea: textareaInput,
  color: colorInput, font: fontInput, field: fieldInput, image: imageInput, columns: columnsInput,
  sound: soundInput,
};

/** The input of a property's kind (a text field for a kind the panel does not know). */
export function propInput(prop, value, ctx) {
  const e = (BUILDERS[prop.kind] || textInput)(prop, value, ctx);
  if (!e.dataset.kind) e.dataset.kind = prop.kind;
  return e;
}
