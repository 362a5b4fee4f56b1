// The ranking dialog's texts and rules: the prefectures, the profile check, the sending lines of
// each machine, the model choice per machine and the notices of a model request.

/** The 47 prefectures in their standard order; the number stored is the index + 1. */
export const PREFS = [
  '北海道', '青森県', '岩手県', '宮城県', '秋田県', '山形県', '福島県', '茨城県', '栃木県', '群馬県',
  '埼玉県', '千葉県', '東京都', '神奈川県', '新潟県', '富山県', '石川県', '福井県', '山梨県', '長野県',
  '岐阜県', '静岡県', '愛知県', '三重県', '滋賀県', '京都府', '大阪府', '兵庫県', '奈良県', '和歌山県',
  '鳥取県', '島根県', '岡山県', '広島県', '山口県', '徳島県', '香川県', '愛媛県', '高知県', '福岡県',
  '佐賀県', '長崎県', '熊本県', '大分県', '宮崎県', '鹿児島県', '沖縄県',
];

/** The prefecture choices [{value, label}]: 0 "（選択）", then 1…47. */
export function prefOptions() {
  return [{ value: 0, label: '（選択）' }, ...PREFS.map((label, i) => ({ value: i + 1, label }))];
}

export const NICK_MAX = 16;
export const TEAM_MAX = 20;
export const LINK_MAX = 200;
/** The link fields: key and label. */
export const LINKS = [
  ['stream', '配信チャンネル'], ['x', 'X'], ['youtube', 'YouTube'], ['instagram', 'Instagram'], ['tiktok', 'TikTok'],
];

const text = (v) => (typeof v === 'string' ? v : '');
const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
const arr = (v) => (Array.isArray(v) ? v : []);

/**
 * The profile to register, checked: {error} without a nickname or a prefecture, or with a field
 * too long; else the request body's profile fields.
 */
export function profileForm(form) {
  const f = obj(form);
  const nickname = text(f.nickname).trim();
  const pref = Number(f.pref) || 0;
  if (!nickname) return { error: 'ニックネームを入力してください' };
  if ([...nickname].length > NICK_MAX) return { error: 'ニックネームは' + NICK_MAX + '文字までです' };
  if (!(pref >= 1 && pref <= 47)) return { error: '都道府県を選んでください' };
  const out = { nickname, pref, team: text(f.team).trim() };
  if ([...out.team].length > TEAM_MAX) return { error: 'チーム名は' + TEAM_MAX + '文字までです' };
  for (const [k, label] of LINKS) {
    out[k] = text(f[k]).trim();
    if ([...out[k]].length > LINK_MAX) return { error: label + 'は' + LINK_MAX + '文字までです' };
  }
  return out;
}

const rank = (v) => (Number.isFinite(v) && v > 0 ? v + '位' : '-');

/** The sending state of machine m (its ranking state): the lines and the error shown in red. */
export function sendLines(m, st) {
  const s = obj(st);
  const lines = [m + '台目：' + (s.active === true ? '送信中' : '待機')];
  if (text(s.lastOK)) lines[0] += '　最終送信 ' + s.lastOK;
  const r = obj(s.ranks);
  if (Object.keys(r).length) {
    lines.push('　今日の全国順位 差枚 ' + rank(r.diff) + ' / 総回転 ' + rank(r.games) + ' / ボーナス '
      + rank(r.bonus) + ' / ハマり ' + rank(r.hamari));
  }
  if (text(s.excluded)) lines.push('　除外: ' + s.excluded);
  return { lines, err: text(s.err) };
}

/**
 * The model choice of one machine (an entry of the models answer's `machines`) against the list:
 * the first entry's label, the groups [{maker, models}] ("その他" for no maker, makers in Japanese
 * order), the note under it and the value chosen ("" is automatic).
 */
export function modelChoice(machine, models) {
  const mc = obj(machine);
  const list = arr(models).filter((x) => x && typeof x.id === 'string');
  const byId = new Map(list.map((x) => [x.id, x]));
  const resolved = byId.get(text(mc.resolved));
  const auto = resolved && !text(mc.rankModel)
    ? '自動（' + text(resolved.name) + '）' : '自動（機種設定の名前で一致）';
  const groups = new Map();
  for (const x of list) {
    const k = text(x.maker).trim() || 'その他';
    if (!groups.has(k)) groups.set(k, []);
    groups.get(k).push(x);
  }
  const collator = new Intl.Collator('ja');
  const makers = [...groups.keys()].sort((a, b) => (a === 'その他') - (b === 'その他') || collator.compare(a, b));
  let note = '';
  if (resolved) note = '参加：' + text(resolved.name);
  else if (text(mc.name).trim()) note = 'この機種は一覧にありません';
  const setting = [text(mc.maker).trim(), text(mc.name).trim()].filter(Boolean).join(' ') || '未設定';
  return {
    setting, auto, note, value: byId.has(text(mc.rankModel)) ? text(mc.rankModel) : '',
    groups: makers.map((maker) => ({ maker, models: groups.get(maker) })),
  };
}

/** The first machine with a name but no model: what a model request starts from. */
export function requestSeed(machines) {
  const mc = arr(machines).find((x) => x && text(x.name).trim() && !text(x.resolved));
  return mc ? { maker: text(mc.maker).trim(), name: text(mc.name).trim() } : { maker: '', name: '' };
}

/** The notice of a model request's answer. */
export function requestToast(ans) {
  const a = obj(ans);
  switch (a.status) {
    case 'added': return 'リクエストを送りました';
    case 'voted': return 'リクエストしました（この機種は ' + (Number(a.votes) || 0) + '人がリクエスト中）';
    case 'already': return 'この機種はリクエスト済みです';
    case 'exists': return 'この機種はもう一覧にあります。機種別ランキングの欄で選んでください';
    default: return '送りました';
  }
}

/** The state word of an own request. */
export function requestState(status) {
  return status === 'ok' ? '追加されました' : status === 'ng' ? '見送り' : '受付中';
}
