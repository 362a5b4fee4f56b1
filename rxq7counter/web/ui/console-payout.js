// The payout dialog ("入賞分析・カウントダウン・マーク…"): the game countdown, and per payout
// class 1–16 its mark and colour, occurrence countdown, game-countdown role and picture (standard
// icons or the pictures uploaded below images/, filtered by folder).
import {
  classLabel, folderOptions, GCD_DEFAULT_NAME, gcdShown, MSG_PAYOUT_SAVED, payoutRows, payoutTitle, payoutToSave, pictureOptions,
} from '../lib/console-payout.js';
import { safePicture } from '../lib/images.js';
import { settingsOf } from '../lib/machine-record.js';
import { str } from '../lib/values.js';
import { api } from './api.js';
import { check, fillSelect, input, row, section, select } from './console-settings-form.js';
import { el } from './dom.js';
import * as soundRows from './console-sound-rows.js';
import { UI } from './toolkit.js';

const GCD_CHOICES = [{ value: 'start', label: '開始' }, { value: 'lamp', label: '点灯のみ' }, { value: '', label: 'なし' }];

// The game countdown's section.
function gcdSection(body, s) {
  const g = gcdShown(s);
  const gsec = section(body, 'ゲーム数カウントダウン', '指定した役が入賞してから、決めたゲーム数を数え下げて表示します（「開始」の役で始まり、「点灯のみ」の役はランプだけ点けます）。');
  gsec.append(check('gcdEnable', 'ゲーム数カウントダウンを使う', g.gcdEnable));
  row(gsec, '表示名', input('gcdName', 'text', g.gcdName, { maxlength: 20, placeholder: GCD_DEFAULT_NAME }));
  row(gsec, 'ゲーム数', input('gcdGames', 'number', g.gcdGames, { min: 1, max: 9999, step: 1 }));
  gsec.append(check('gcdRestart', 'カウントダウン中に再入賞したら最初から数え直す', g.gcdRestart));
  gsec.append(check('gcdClearBonus', 'ボーナス当選でカウントダウン・点灯を消す', g.gcdClearBonus));
}

/**
 * The picture choices of the rows: the tree of /api/imagetree (read again at most every 1.5 s
 * unless forced), the folder filter `dir` and its select, and the rows' selects to fill.
 */
function pictureChoices(dir) {
  const pics = { tree: { files: [], dirs: [] }, fetchedAt: 0, dir, rows: [] };
  pics.dirSel = select('imgDir', folderOptions(pics.tree, dir), dir);
  pics.refill = () => {
    fillSelect(pics.dirSel, folderOptions(pics.tree, pics.dir), pics.dir);
    for (const r of pics.rows) fillSelect(r.pic, pictureOptions(pics.tree, pics.dir, r.pic.value), r.pic.value);
  };
  pics.reload = async (force) => {
    if (!force && Date.now() - pics.fetchedAt < 1500) return;
    pics.fetchedAt = Date.now();
    try {
      pics.tree = await api('/api/imagetree');
      pics.refill();
    } catch (e) {
      UI.toast(e.message, 'err');
    }
  };
  pics.dirSel.addEventListener('change', () => {
    pics.dir = pics.dirSel.value;
    pics.refill();
  });
  return pics;
}

// The picture column's header: the folder filter, the upload into the chosen folder and the
// button that shows the folder.
function pictureHead(pics) {
  const picHead = el('th', 'cp-pichead');
  const upload = el('button', 'cp-btn', '画像を追加…');
  upload.type = 'button';
  const openDir = el('button', 'cp-btn', 'フォルダを開く');
  openDir.type = 'button';
  const file = el('input');
  file.type = 'file';
  file.accept = '.png,.jpg,.jpeg,.gif,.webp,.svg';
  file.hidden = true;
  picHead.append(el('div', '', '役の画像'), pics.dirSel, upload, openDir, file);
  upload.addEventListener('click', () => file.click());
  file.addEventListener('change', async () => {
    const f = file.files && file.files[0];
    if (!f) return;
    const form = new FormData();
    form.append('file', f);
    if (pics.dir && pics.dir !== '/') form.append('dir', pics.dir);
    try {
      const ans = await api('/api/upload', form);
      UI.toast('画像を追加しました：' + str(ans.url) + '（使う役の欄で選んでください）');
      await pics.reload(true);
    } catch (e) {
      UI.toast(e.message, 'err');
    }
    file.value = '';
  });
  openDir.addEventListener('click', async () => {
    try {
      const ans = await api('/api/images/open', { dir: pics.dir === '/' ? '' : pics.dir });
      UI.toast('フォルダを開きました：' + str(ans.dir) + '（画像を入れたら、この画面に戻ると読み直します）');
    } catch (e) {
      UI.toast(e.message, 'err');
    }
  });
  return picHead;
}

// One payout class's row; `sound(td)` fills its sound cell when the column is shown. Answers
// { tr, n, mark, color, cd, gcd, pic }.
function payoutRow(r, pics, sound) {
  const tr = el('tr');
  tr.dataset.cls = String(r.n);
  const mark = input('mark', 'checkbox', r.mark);
  const color = input('markColor', 'color', r.color);
  const cd = input('countdown', 'number', r.countdown, { min: 0, step: 1 });
  const gcd = select('gcd', GCD_CHOICES, r.gcd);
  const pic = select('payoutImg', pictureOptions(pics.tree, pics.dir, r.img), r.img);
  const prev = el('img', 'cp-prev');
  prev.alt = '';
  const showPrev = () => {
    const src = safePicture(pic.value);
    prev.hidden = !src;
    if (src) prev.src = src;
    else prev.removeAttribute('src');
  };
  showPrev();
  pic.addEventListener('change', showPrev);
  pic.addEventListener('pointerdown', () => pics.reload());
  pic.addEventListener('focus', () => pics.reload());
  const cells = [el('span', '', classLabel(r.n)), mark, color, cd, gcd];
  for (const c of cells) {
    const td = el('td');
    td.append(c);
    tr.append(td);
  }
  const td = el('td', 'cp-pic');
  td.append(pic, prev);
  tr.append(td);
  if (sound) {
    const st = el('td', 'cp-sound');
    st.dataset.soundRows = '';
    sound(st);
    tr.append(st);
  }
  return { tr, n: r.n, mark, color, cd, gcd, pic };
}

/** Opens the dialog for machine m; `rec()` gives the machine's live record. */
export function openPayout(m, rec) {
  const s = settingsOf(rec());
  const body = el('div', 'cs-dialog cp-dialog');
  body.dataset.dialog = 'payout';
  gcdSection(body, s);

  const pics = pictureChoices(str(s.imgDir));
  const table = el('table', 'cp-table');
  const head = el('tr');
  for (const t of ['役', 'マーク', '色', '回数カウントダウン初期値', 'G数 開始 / 点灯のみ / なし']) head.append(el('th', '', t));
  head.append(pictureHead(pics));
  // The sound column comes from the sound store's module when it offers one (read through the
  // namespace, so a module without it leaves the column out instead of failing the import).
  const soundCell = typeof soundRows.buildPayoutSoundCell === 'function' ? soundRows.buildPayoutSoundCell : null;
  const soundCtx = { m, settings: s };
  const soundParts = [];
  if (soundCell) {
    // The column's header carries the master volume of every sound the console plays.
    const th = el('th', 'cp-soundhead', 'サウンド');
    if (typeof soundRows.buildMasterVolume === 'function') soundRows.buildMasterVolume(th);
    head.append(th);
  }
  table.append(head);
  const rows = payoutRows(s).map((r) => {
    const sound = soundCell ? (td) => soundParts.push(soundCell(td, r.n, soundCtx) || {}) : null;
    const one = payoutRow(r, pics, sound);
    table.append(one.tr);
    return one;
  });
  pics.rows = rows;
  const wrap = el('div', 'cp-wrap');
  wrap.append(table);
  body.append(wrap);
  body.append(el('div', 'cs-note', 'マークはグラフに印を付けます。回数カウントダウンは、その役が入賞するたびに初期値から1ずつ減ります（0は使わない）。'));

  const onFocus = () => pics.reload();
  window.addEventListener('focus', onFocus);
  pics.reload(true);

  UI.open(payoutTitle(m), body, [
    { label: 'キャンセル' },
    {
      label: '保存', style: 'primary',
      fn: async (b) => {
        const q = (k) => b.querySelector('[data-key="' + k + '"]');
        const gcd = {
          gcdEnable: q('gcdEnable').checked, gcdName: q('gcdName').value, gcdGames: q('gcdGames').value,
          gcdRestart: q('gcdRestart').checked, gcdClearBonus: q('gcdClearBonus').checked,
        };
        const list = rows.map((r) => ({ n: r.n, mark: r.mark.checked, color: r.color.value, countdown: r.cd.value, gcd: r.gcd.value, img: r.pic.value }));
        await api('/api/settings?m=' + m, payoutToSave(settingsOf(rec()), list, gcd, pics.dir));
        for (const p of soundParts) if (typeof p.commit === 'function') await p.commit();
        UI.toast(MSG_PAYOUT_SAVED);
        return true;
      },
    },
  ], { onClose: () => window.removeEventListener('focus', onFocus) });
  return body;
}
