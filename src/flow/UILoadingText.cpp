#include "flow/UILoadingText.h"

#include "platform/SceneObject.h"

namespace ps {

void UILoadingText::OnEnable() {
    if (!myText) myText = Ref<UIText>(gameObject()->GetComponent<UIText>());
    nowCount = 0;
    StartSequence(CoLoop());
}

void UILoadingText::OnDisable() { StopAllSequences(); }

Co UILoadingText::CoLoop() {
    // One pass per sequence; the next pass starts as a new sequence, as a pass ends.
    for (;;) {
        for (const std::string& s : strList) {
            if (UIText* t = myText.Get()) t->text = s;
            co_await WaitForSeconds(0.5f);
        }
        ++nowCount;
        if (nowCount >= iMaxCount) co_return;
    }
}

}  // namespace ps
