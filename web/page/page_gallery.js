// The gallery: a file input, and the pictures picked earlier kept in IndexedDB.
(function(qz) {
  // ---- the gallery: a file input; the picture is copied into /picked (kept in IndexedDB)
  var file = document.getElementById('qz-file'), picking = false;
  function answer(path) {
    if (!picking) return;
    picking = false;
    Module.ccall('qz_picked', null, ['string'], [path]);
  }
  file.addEventListener('change', function() {
    var f = file.files && file.files[0];
    file.value = '';
    if (!f) return answer('');
    // pre_phone.js shrinks photos in the browser first
    if (qz.storePicked) return qz.storePicked(f).then(answer).catch(function() { answer(''); });
    f.arrayBuffer().then(function(data) {
      var name = f.name.replace(/[^A-Za-z0-9._-]/g, '_').slice(-60) || 'picture';
      var path = '/picked/' + Date.now() + '-' + name;
      FS.writeFile(path, new Uint8Array(data));
      FS.syncfs(false, function(err) { if (err) console.warn('qiongzhou: picture not kept: ' + err); });
      answer(path);
    }).catch(function() { answer(''); });
  });
  file.addEventListener('cancel', function() { answer(''); });
  qz.pickImage = function() {
    picking = true;
    file.click();
    // browsers without a cancel event: back in the page with nothing chosen is a cancel
    window.addEventListener('focus', function back() {
      window.removeEventListener('focus', back);
      setTimeout(function() { if (picking && !(file.files && file.files.length)) answer(''); }, 1500);
    });
  };

  // before main: the picked pictures back from IndexedDB
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function() {
    FS.mkdirTree('/picked');
    FS.mount(IDBFS, {}, '/picked');
    addRunDependency('qz-picked');
    FS.syncfs(true, function(err) {
      if (err) console.warn('qiongzhou: earlier pictures not found: ' + err);
      removeRunDependency('qz-picked');
    });
  });
})(Module.qz);
