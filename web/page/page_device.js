// Device facts for the engine (battery, network, model, system, random ids) and keeping the
// screen awake.
(function(qz) {
  // ---- device facts
  qz.battery = { level: -1, state: 0 };
  if (navigator.getBattery) {
    navigator.getBattery().then(function(b) {
      function update() {
        qz.battery.level = typeof b.level === 'number' ? b.level : -1;
        qz.battery.state = b.charging ? (b.level >= 1 ? 3 : 2) : 1;
      }
      update();
      ['levelchange', 'chargingchange'].forEach(function(n) { b.addEventListener(n, update); });
    }).catch(function() {});
  }
  qz.network = function() {
    if (!navigator.onLine) return 0;
    var c = navigator.connection;
    return c && c.type === 'cellular' ? 1 : 2;
  };
  var ua = navigator.userAgent || '';
  qz.model = function() {
    var m = /Android [\d.]+; ([^;)]+)/.exec(ua);
    if (m) return m[1].replace(/ Build\/.*$/, '').trim();
    m = /(iPhone|iPad|iPod)/.exec(ua);
    if (m) return m[1];
    var p = (navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || '';
    return p || 'Browser';
  };
  qz.os = function() {
    var m = /Android ([\d.]+)/.exec(ua);
    if (m) return 'Android ' + m[1];
    m = /OS (\d+)_(\d+)(?:_(\d+))? like Mac OS X/.exec(ua);
    if (m) return 'iOS ' + m[1] + '.' + m[2] + (m[3] ? '.' + m[3] : '');
    m = /Windows NT ([\d.]+)/.exec(ua);
    if (m) return 'Windows NT ' + m[1];
    m = /Mac OS X ([\d_]+)/.exec(ua);
    if (m) return 'macOS ' + m[1].replace(/_/g, '.');
    if (/CrOS/.test(ua)) return 'ChromeOS';
    if (/Linux/.test(ua)) return 'Linux';
    return navigator.platform || 'unknown';
  };
  qz.randomHex = function(n) {
    var b = new Uint8Array(n);
    crypto.getRandomValues(b);
    return Array.prototype.map.call(b, function(x) { return (x + 256).toString(16).slice(1); }).join('');
  };
  var wantAwake = false, wakeLock = null;
  function lockWake() {
    if (!wantAwake || wakeLock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    navigator.wakeLock.request('screen').then(function(l) {
      wakeLock = l;
      l.addEventListener('release', function() { wakeLock = null; });
    }).catch(function() {});
  }
  qz.keepAwake = function(on) {
    wantAwake = on;
    if (on) lockWake();
    else if (wakeLock) { wakeLock.release().catch(function() {}); wakeLock = null; }
  };
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'visible') lockWake();
  });
})(Module.qz);
