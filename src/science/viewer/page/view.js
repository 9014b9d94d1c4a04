/* Shows the paper handed over in window.OvxPaper (see view.htm). */
(function () {
  'use strict';
  var T = {
    owner: '出卷人：', version: '版本：', readOnly: '只读', attachments: '附件',
    save: '保存', password: '这份试卷设有密码，请输入密码：', unlock: '打开',
    wrongPassword: '密码不正确。', noPurify: '缺少页面净化组件，试卷正文以纯文本显示。',
    noEngine: '缺少公式组件，公式以原文显示。', bytes: ' 字节'
  };
  function $(id) { return document.getElementById(id); }
  function el(tag, text) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function message(text) {
    $('message').textContent = text;
    $('message').hidden = false;
  }
  function attachmentUrl(name) { return 'att/' + encodeURIComponent(name); }

  function showFacts(p) {
    var facts = $('facts');
    facts.textContent = '';
    facts.appendChild(el('h1', p.file || ''));
    document.title = p.file || document.title;
    if (p.error) return;
    facts.appendChild(el('span', T.owner + p.owner));
    facts.appendChild(el('span', T.version + p.version));
    if (p.readOnly) facts.appendChild(el('span', T.readOnly));
  }

  // The paper text is HTML as the service's page wrote it; text without markup keeps its
  // line breaks.
  function showText(text) {
    var target = $('paperText');
    var isHtml = /<[a-z!\/]/i.test(text);
    if (!window.DOMPurify || !DOMPurify.sanitize) {
      if (isHtml) message(T.noPurify);
      target.className = 'plain';
      target.textContent = text;
      return;
    }
    if (!isHtml) {
      target.className = 'plain';
      target.textContent = text;
    } else {
      target.innerHTML = DOMPurify.sanitize(text, { FORBID_TAGS: ['style', 'form'] });
    }
    if (window.LXLatexEngine && LXLatexEngine.Rendering) {
      LXLatexEngine.ChangeType = 'paperView';
      LXLatexEngine.Rendering(window, {});
    } else if (/\$|\\\(|\\\[/.test(text)) {
      message(T.noEngine);
    }
  }

  function showAttachments(list, readOnly) {
    if (!list || !list.length) return;
    $('attachmentsTitle').textContent = T.attachments;
    var ul = $('attachmentList');
    list.forEach(function (a) {
      var li = el('li');
      li.appendChild(el('span', a.name)).className = 'name';
      if (a.kind === 'audio') {
        var audio = el('audio');
        audio.controls = true;
        audio.preload = 'auto';
        audio.src = attachmentUrl(a.name);
        li.appendChild(audio);
      } else if (a.kind === 'picture') {
        var img = el('img');
        img.alt = a.name;
        img.src = attachmentUrl(a.name);
        li.appendChild(img);
      }
      // A read-only paper shows its attachments but does not hand them out.
      if (!readOnly) {
        var link = el('a', T.save + ' (' + a.size + T.bytes + ')');
        link.href = attachmentUrl(a.name);
        link.download = a.name;
        li.appendChild(document.createTextNode(' '));
        li.appendChild(link);
      }
      ul.appendChild(li);
    });
    $('attachments').hidden = false;
  }

  function askPassword(p) {
    $('passwordLabel').textContent = T.password;
    $('unlockButton').textContent = T.unlock;
    $('unlock').hidden = false;
    if (p.wrongPassword) message(T.wrongPassword);
    $('password').focus();
  }

  function show(p) {
    $('message').hidden = true;
    showFacts(p);
    if (p.error) return message(p.error);
    if (p.locked) return askPassword(p);
    $('unlock').hidden = true;
    document.body.classList.toggle('readonly', !!p.readOnly);
    showText(String(p.text || ''));
    showAttachments(p.attachments, !!p.readOnly);
    document.body.setAttribute('data-shown', '1');
  }

  $('unlock').addEventListener('submit', function (e) {
    e.preventDefault();
    var s = document.createElement('script');
    s.src = 'paper.js?password=' + encodeURIComponent($('password').value);
    s.onload = function () { show(window.OvxPaper); };
    document.head.appendChild(s);
  });
  // Read-only papers are not copied out of the view.
  document.addEventListener('copy', function (e) {
    if (document.body.classList.contains('readonly')) e.preventDefault();
  });

  if (window.OvxPaper) show(window.OvxPaper);
  else message('无法读取试卷。');
})();
