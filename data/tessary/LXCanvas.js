// Page drawing script injected by the browser; the drawing functions come with the editors.
var LXCanvas = window.LXCanvas || { version: "0.1" };
LXCanvas.ready = true;
window.LXCanvas = LXCanvas;
