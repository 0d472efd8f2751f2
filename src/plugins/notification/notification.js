// The web notification API on top of the bridge: notifications go to the desktop through the shell, and the
// permission is whatever the shell answers.
;(function () {
  var invoke = window.__SHELL_INTERNALS__.invoke
  var permission = 'default'
  var writing = false

  function setPermission(value) {
    writing = true
    try {
      window.Notification.permission = value
    } finally {
      writing = false
    }
  }

  function Notification(title, options) {
    var record = options || {}
    record.title = title
    Object.freeze(record)
    invoke('plugin:notification|notify', { options: record })
  }

  window.Notification = Notification
  Notification.requestPermission = function () {
    return invoke('plugin:notification|request_permission').then(function (answer) {
      setPermission(answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer)
      return answer
    })
  }

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    get: function () {
      return permission
    },
    set: function (value) {
      if (!writing) {
        throw new Error('Readonly property')
      }
      permission = value
    }
  })

  invoke('plugin:notification|is_permission_granted').then(function (granted) {
    setPermission(granted === null ? 'default' : granted ? 'granted' : 'denied')
  })
})()
