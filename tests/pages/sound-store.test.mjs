// The console's sound choices and preferences: which stored sound a machine plays, what happens
// when the browser's database or storage is missing or fails, the size refusal, volumes, and
// the effect-sound and music files chosen by folder.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { filesIn, folderChoices, marquee, pickFile, soundUrl, titleOf } from '../../rxq7counter/web/lib/sound-files.js';
import { bgmVolume, effectiveVolume, masterVolume, prefStore } from '../../rxq7counter/web/lib/sound-prefs.js';
import { machineSet, MAX_SOUND_BYTES, MSG_TOO_BIG, refuseFile, SoundStore } from '../../rxq7counter/web/lib/sound-store.js';

// A database stand-in: a Map, optionally failing its reads or writes.
function fakeDb(initial = [], { failRead = false, failWrite = false } = {}) {
  const map = new Map(initial);
  return {
    map,
    reads: 0,
    async entries() {
      this.reads++;
      if (failRead) throw new Error('read failed');
      return new Map(map);
    },
    async put(k, v) {
      if (failWrite) throw new Error('QuotaExceededError');
      map.set(k, v);
    },
  };
}
const snd = (name) => ({ name, blob: { size: 10, name } });

describe('the sound store', () => {
  test('a machine uses its own entry, else the shared entry for the named sounds only', () => {
    const entries = new Map([['big', snd('shared-big.mp3')], ['1:big', {}], ['reg', snd('shared-reg.mp3')], ['5', snd('x')], ['2:5', snd('five.wav')]]);
    const set1 = machineSet(1, entries);
    assert.deepEqual(set1.big, {}, 'a cleared choice wins over the shared entry');
    assert.equal(set1.reg.name, 'shared-reg.mp3');
    assert.equal(set1['5'], undefined, 'payout classes have no shared entry');
    assert.equal(machineSet(2, entries)['5'].name, 'five.wav');
  });

  test('loaded sets are cached until a commit for that machine', async () => {
    const db = fakeDb([['1:big', snd('a.mp3')]]);
    const store = new SoundStore(db);
    assert.equal((await store.load(1)).big.name, 'a.mp3');
    await store.load(1);
    await store.load(2);
    assert.equal(db.reads, 2);
    await store.commit(1, { big: null, opening: snd('o.ogg') });
    assert.deepEqual(db.map.get('1:big'), {});
    assert.equal(db.map.get('1:opening').name, 'o.ogg');
    const again = await store.load(1);
    assert.equal(db.reads, 3);
    assert.deepEqual(again.big, {});
    await store.load(2);
    assert.equal(db.reads, 3, 'machine 2 stays cached');
  });

  const fallbacks = [
    ['no database in this browser', null, false],
    ['a database whose reads fail (storage cleared under the page)', fakeDb([], { failRead: true }), false],
    ['a database whose writes fail', fakeDb([], { failWrite: true }), true],
  ];
  for (const [name, db, rejects] of fallbacks) {
    test(`choices last for the page with ${name}`, async () => {
      const store = new SoundStore(db);
      assert.deepEqual(await store.load(1), {});
      const commit = store.commit(1, { ending: snd('e.mp3') });
      if (rejects) await assert.rejects(commit, /QuotaExceededError/);
      else await commit;
      assert.equal((await store.load(1)).ending.name, 'e.mp3');
    });
  }

  test('a file above 30 MB is refused', () => {
    const cases = [[MAX_SOUND_BYTES, ''], [MAX_SOUND_BYTES + 1, MSG_TOO_BIG], [31 * 1048576, MSG_TOO_BIG], [0, ''], [NaN, MSG_TOO_BIG]];
    for (const [size, want] of cases) assert.equal(refuseFile(size), want, String(size));
    assert.equal(MSG_TOO_BIG, '30MB以下の音声ファイルを選んでください');
  });
});

describe('preferences', () => {
  const storage = (values = {}) => {
    const map = new Map(Object.entries(values));
    return { map, getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)) };
  };

  test('effective volumes: master × the named key\'s own volume, payout classes at the master', () => {
    const cases = [
      [{}, 'big', 0.8],
      [{}, '7', 0.8],
      [{ 'kvr.sndVol': '50', 'kvr.sndVol.big': '50' }, 'big', 0.25],
      [{ 'kvr.sndVol': '50', 'kvr.sndVol.big': '50' }, '3', 0.5],
      [{ 'kvr.sndVol': '150', 'kvr.sndVol.se': '-4' }, 'se', 0],
      [{ 'kvr.sndVol': 'loud' }, 'reg', 0.8],
      [{ 'kvr.sndVol': '0' }, 'opening', 0],
    ];
    for (const [values, key, want] of cases) assert.ok(Math.abs(effectiveVolume(prefStore(storage(values)), key) - want) < 1e-9, JSON.stringify([values, key]));
  });

  test('a refusing or missing storage keeps the values in memory', () => {
    const refusing = { getItem: () => { throw new Error('SecurityError'); }, setItem: () => { throw new Error('SecurityError'); } };
    for (const s of [refusing, null, () => { throw new Error('denied'); }]) {
      const p = prefStore(s);
      assert.equal(masterVolume(p), 80);
      assert.equal(bgmVolume(p), 40);
      p.set('kvr.sndVol', 30);
      assert.equal(masterVolume(p), 30);
    }
    const ok = storage();
    prefStore(ok).set('kvr.bgm.vol', 12);
    assert.equal(ok.map.get('kvr.bgm.vol'), '12');
  });
});

describe('effect-sound and music files', () => {
  const list = ['a.mp3', 'b.wav', 'jingle/x.mp3', 'jingle/deep/y.ogg', 'jingles/z.mp3'];

  test('the folder filter', () => {
    const cases = [['', list], ['/', ['a.mp3', 'b.wav']], ['jingle', ['jingle/x.mp3', 'jingle/deep/y.ogg']], ['jingle/deep', ['jingle/deep/y.ogg']], ['gone', []]];
    for (const [dir, want] of cases) assert.deepEqual(filesIn(list, dir), want, dir);
  });

  test('a random pick avoids the current track unless it is the only one', () => {
    assert.equal(pickFile(['a', 'b'], 'a', () => 0), 'b');
    assert.equal(pickFile(['a', 'b'], 'a', () => 0.999), 'b');
    assert.equal(pickFile(['a'], 'a', () => 0.5), 'a');
    assert.equal(pickFile([], '', () => 0), '');
  });

  test('addresses, titles, folder choices and the marquee', () => {
    assert.equal(soundUrl('/bgm/', 'ジングル/a b#1.mp3'), '/bgm/' + encodeURIComponent('ジングル') + '/a%20b%231.mp3');
    assert.equal(titleOf('jingle/deep/夜の曲.ogg'), '夜の曲');
    assert.equal(titleOf('noext'), 'noext');
    assert.deepEqual(folderChoices(list, 'old', 'se').map((o) => o.label), [
      'すべて（サブフォルダも含む）', 'SE フォルダ直下だけ', 'jingle（フォルダ）', 'jingle/deep（フォルダ）', 'jingles（フォルダ）', 'old（見つかりません）',
    ]);
    assert.equal(folderChoices([], '/', 'bgm')[1].label, 'BGM フォルダ直下の曲だけ');
    assert.equal(folderChoices([], '/', 'bgm').length, 2);
    assert.deepEqual(marquee(200, 100), { gap: 140, seconds: 6 });
    assert.deepEqual(marquee(100, 400), { gap: 32, seconds: 10.8 });
  });
});
