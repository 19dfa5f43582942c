// The host's entry points for keys, text input and accessibility actions: each builds its event
// for the keyboard-capture view (or the view given) and hands it on.
#include "views/core/EventSystem.h"

#include "views/core/ConcreteAutomationEvent.h"
#include "views/core/ConcreteKeyEvents.h"
#include "views/core/ConcreteTextInputEvents.h"

// Turns native key, text and accessibility input into event objects and hands them to the common
// dispatch. The order is the same in each entry: the window prepares first, then the target is
// settled, then the event is built for it and given away. Key and text events go to the live
// keyboard capture, or to the given view without one, while an automation event stays with its
// given view. Hooks are not bypassed, and the event must not be used after the hand-over.
void EventSystem::SystemEventRelativeToView_KeyDown(IView *view, unsigned long long modifiers,
                                                    void *nativeEvent,
                                                    void (*releaseNativeEvent)(void *),
                                                    const char *characters,
                                                    const char *rawCharacters,
                                                    unsigned long long keyCode, double timeStamp) {
  DoPreDispatchStep(view);
  IView *target = GetKeyViewAccountingForKeyboardCapture(view);
  // Built even when the target is null, because the event takes the native event along with its
  // release function; returning early would leave the native event unreleased.
  HandleNewTranslatedSystemEvent(new ConcreteKeyDownEvent(target, timeStamp, modifiers, nativeEvent,
                                                          releaseNativeEvent, characters,
                                                          rawCharacters, keyCode),
                                 false);
}

void EventSystem::SystemEventRelativeToView_KeyUp(IView *view, unsigned long long modifiers,
                                                  const char *characters, const char *rawCharacters,
                                                  unsigned long long keyCode, double timeStamp) {
  DoPreDispatchStep(view);
  // The target is looked up afresh and not remembered from the key down: if the down's handler
  // moved the capture from A to B, B gets the key up.
  IView *target = GetKeyViewAccountingForKeyboardCapture(view);
  HandleNewTranslatedSystemEvent(
      new ConcreteKeyUpEvent(target, timeStamp, modifiers, characters, rawCharacters, keyCode),
      false);
}

void EventSystem::SystemEventRelativeToView_KeyModifiersChanged(IView *view,
                                                                unsigned long long modifiers,
                                                                double timeStamp) {
  DoPreDispatchStep(view);
  IView *target = GetKeyViewAccountingForKeyboardCapture(view);
  // Counts as a key event, so during a hold it waits in the same queue and keeps its place among
  // the key downs and ups.
  HandleNewTranslatedSystemEvent(new ConcreteKeyModifiersChangedEvent(target, timeStamp, modifiers),
                                 false);
}

void EventSystem::SystemEventRelativeToView_TextInsertion(
    IView *view, double timeStamp, const char *text, unsigned long long keyCode, bool fromKeyboard,
    void *nativeEvent, void (*releaseNativeEvent)(void *), bool shouldReplace, int replacementFirst,
    int replacementSecond) {
  DoPreDispatchStep(view);
  // The target is fixed now, not at replay. If the text is held and the capture moves meanwhile,
  // it still goes to this view, or is discarded if the view has died.
  IView *target = GetKeyViewAccountingForKeyboardCapture(view);
  HandleNewTranslatedSystemEvent(
      new ConcreteTextInputInsertEvent(target, timeStamp, text, keyCode, fromKeyboard, nativeEvent,
                                       releaseNativeEvent, shouldReplace, replacementFirst,
                                       replacementSecond),
      false);
}

void EventSystem::SystemEventRelativeToView_SetMarkedText(
    IView *view, double timeStamp, const char *text, std::pair<int, int> replacementRange,
    std::pair<int, int> newMarkedTextRange, bool shouldSetNewSelection,
    std::pair<int, int> newSelectionRange, const std::vector<IEvent::IMEUnderline> &underlines,
    void *userData, void (*releaseUserData)(void *)) {
  DoPreDispatchStep(view);
  IView *target = GetKeyViewAccountingForKeyboardCapture(view);
  // The ranges are handed on unchanged, and newSelectionRange goes along even when
  // shouldSetNewSelection is false, so the flag has to be read with it. The user data travels with
  // its release function.
  HandleNewTranslatedSystemEvent(new ConcreteTextInputSetMarkedTextEvent(
                                     target, timeStamp, text, replacementRange, newMarkedTextRange,
                                     shouldSetNewSelection, newSelectionRange, underlines, userData,
                                     releaseUserData),
                                 false);
}

void EventSystem::SystemEventRelativeToView_UnmarkText(IView *view, double timeStamp) {
  DoPreDispatchStep(view);
  IView *target = GetKeyViewAccountingForKeyboardCapture(view);
  // Held behind any marked text queued earlier, so a replay sets the text before it unmarks it.
  HandleNewTranslatedSystemEvent(new ConcreteTextInputUnmarkTextEvent(target, timeStamp), false);
}

void EventSystem::SystemEventRelativeToView_Automation(IView *view, double timeStamp, int action) {
  DoPreDispatchStep(view);
  // The keyboard capture has no say here, as the action is meant for the view it came with. A hold
  // does not queue it either, though the window's preparation is skipped then.
  HandleNewTranslatedSystemEvent(new ConcreteAutomationEvent(view, timeStamp, action), false);
}
