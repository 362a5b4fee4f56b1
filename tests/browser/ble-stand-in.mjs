// A stand-in for the browser's Web Bluetooth, given to pages as an init script: navigator.bluetooth
// offers one RX-Q7 board with the Transparent UART service (a notify and a write characteristic
// and the control one). The test drives it through window.__ble:
//   __ble.emit(text, cuts)  the board sends text: notifications of the given byte lengths, the
//                           rest in 20-byte ones (a notification's size on the default link)
//   __ble.drop()            the board goes away (GATT disconnected); it can be connected again
//   __ble.writes            every write to the board: { how: "without" | "with", bytes: [...] }
//   __ble.chooser           every requestDevice call: { active, inClick } (the user's activation)
//   __ble.connects          GATT connects so far; __ble.failConnects makes the next ones fail
// As the real chooser does, requestDevice refuses unless it is called while a click is handled
// (transient activation, and before the click's task has ended).

export const BLE_STAND_IN = `(() => {
  const SERVICE = '49535343-fe7d-4ae5-8fa9-9fafd205e455';
  const NOTIFY = '49535343-1e4d-4bd9-ba61-23c647249616';
  const WRITE = '49535343-8841-43f4-a8d4-ecbe34729bb3';
  const CONTROL = '49535343-aca3-481c-91ec-d85e28a60318';
  const ble = { writes: [], chooser: [], connects: 0, failConnects: 0, name: 'RX-Q7-7F3A' };
  window.__ble = ble;

  let inClick = false;
  addEventListener('click', () => {
    inClick = true;
    setTimeout(() => { inClick = false; }, 0);
  }, true);

  const gone = (what) => new DOMException('GATT Server is disconnected. Cannot perform ' + what + '.', 'NetworkError');

  class Characteristic extends EventTarget {
    constructor(uuid, properties) {
      super();
      this.uuid = uuid;
      this.properties = properties;
      this.value = null;
    }
    async startNotifications() {
      if (!gatt.connected) throw gone('startNotifications');
      return this;
    }
    async write(how, data) {
      if (!gatt.connected) throw gone('write');
      const bytes = data instanceof ArrayBuffer ? new Uint8Array(data) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
      if (bytes.length > 20) throw new DOMException('Value is longer than the link takes.', 'NotSupportedError');
      ble.writes.push({ how, bytes: [...bytes] });
    }
    writeValueWithoutResponse(data) { return this.write('without', data); }
    writeValueWithResponse(data) { return this.write('with', data); }
    writeValue(data) { return this.write('with', data); }
    notify(bytes) {
      this.value = new DataView(Uint8Array.from(bytes).buffer);
      this.dispatchEvent(new Event('characteristicvaluechanged'));
    }
  }

  const chars = [
    new Characteristic(NOTIFY, { notify: true }),
    new Characteristic(WRITE, { write: true, writeWithoutResponse: true }),
    new Characteristic(CONTROL, { write: true, notify: true }),
  ];
  const service = {
    uuid: SERVICE,
    async getCharacteristic(uuid) {
      if (!gatt.connected) throw gone('getCharacteristic');
      const c = chars.find((x) => x.uuid === uuid);
      if (!c) throw new DOMException('No Characteristics matching UUID ' + uuid + ' found in Service.', 'NotFoundError');
      return c;
    },
    async getCharacteristics() {
      if (!gatt.connected) throw gone('getCharacteristics');
      return chars.slice();
    },
  };
  const device = new EventTarget();
  const gatt = {
    device,
    connected: false,
    async connect() {
      ble.connects++;
      if (ble.failConnects > 0) {
        ble.failConnects--;
        throw new DOMException('Connection attempt failed.', 'NetworkError');
      }
      gatt.connected = true;
      return gatt;
    },
    disconnect() {
      if (!gatt.connected) return;
      gatt.connected = false;
      device.dispatchEvent(new Event('gattserverdisconnected'));
    },
    async getPrimaryService(uuid) {
      if (!gatt.connected) throw gone('getPrimaryService');
      if (uuid !== SERVICE) throw new DOMException('No Services matching UUID found in Device.', 'NotFoundError');
      return service;
    },
  };
  device.id = 'stand-in-1';
  device.name = ble.name;
  device.gatt = gatt;

  ble.emit = (text, cuts = []) => {
    const bytes = new TextEncoder().encode(text);
    let i = 0;
    for (const n of cuts) {
      if (i >= bytes.length) break;
      chars[0].notify(bytes.subarray(i, i + n));
      i += n;
    }
    for (; i < bytes.length; i += 20) chars[0].notify(bytes.subarray(i, i + 20));
  };
  ble.drop = () => gatt.disconnect();
  ble.connected = () => gatt.connected;

  const bluetooth = {
    getAvailability: async () => true,
    requestDevice(options) {
      const active = !!(navigator.userActivation && navigator.userActivation.isActive);
      ble.chooser.push({ active, inClick, options });
      if (!active || !inClick) {
        return Promise.reject(new DOMException('Must be handling a user gesture to show a permission request.', 'SecurityError'));
      }
      return Promise.resolve(device);
    },
  };
  Object.defineProperty(Navigator.prototype, 'bluetooth', { get: () => bluetooth, configurable: true });
})();`;
