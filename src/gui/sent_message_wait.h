#pragma once
// A thread that owns windows waiting for another thread of the program,
// which may send messages to those windows meanwhile: the sent messages are
// answered while it waits (else both threads would wait for each other);
// posted messages and input stay queued.
#include <windows.h>

// True once the handle is signalled; false when the wait itself failed.
bool wait_answering_sent_messages(HANDLE handle);
