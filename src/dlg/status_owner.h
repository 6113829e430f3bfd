#pragma once
// What a progress dialog needs of the window it stands over: the window it
// disables while it lives, and the hold that keeps that window's commands
// back while the dialog pumps the thread's messages.
class MessageHold;
class Window;

struct StatusOwner {
    Window& window;
    MessageHold& hold;
};
