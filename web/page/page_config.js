// The page's settings as the engine's config file (/data/config.toml), written before main.
(function(qz) {
  var SETTINGS_ITEM = 'qiongzhou/page-settings';

  // ---- settings of the page: the weather service's host and key, kept in this browser. The key
  // is typed into the page's settings (page_settings.js, #settings); the host may also come once
  // as ?weather-host=..., taken off the address bar. A key in the address is never taken.
  function pageSettings() {
    var s = {};
    try { s = JSON.parse(localStorage.getItem(SETTINGS_ITEM) || '{}') || {}; } catch (e) { s = {}; }
    var q = new URLSearchParams(location.search), changed = false;
    ['weather-host', 'weather-key'].forEach(function(name) {
      if (!q.has(name)) return;
      var v = q.get(name).trim();
      if (name === 'weather-key') console.warn('qiongzhou: a weather key in the address is not taken; type it into the page settings (#settings)');
      else if (v) s[name] = v; else delete s[name];
      q.delete(name);
      changed = true;
    });
    if (changed) {
      try { localStorage.setItem(SETTINGS_ITEM, JSON.stringify(s)); } catch (e) {}
      var rest = q.toString();
      history.replaceState(null, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
    }
    if (s['weather-host'] && !/^https?:\/\/[^\s\/?#]+(:\d+)?\/?$/i.test(s['weather-host'])) {
      console.warn('qiongzhou: weather-host must be http(s)://host[:port]; ignored');
      delete s['weather-host'];
    }
    return s;
  }
  function writeConfig() {
    var s = pageSettings(), lines = [];
    if (s['weather-host'] || s['weather-key']) {
      lines.push('[weather]');
      // a JSON string is a TOML basic string
      if (s['weather-host']) lines.push('host = ' + JSON.stringify(s['weather-host']));
      if (s['weather-key']) lines.push('key = ' + JSON.stringify(s['weather-key']));
    }
    FS.mkdirTree('/data');
    FS.writeFile('/data/config.toml', lines.join('\n') + '\n');
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(writeConfig);
})(Module.qz);
