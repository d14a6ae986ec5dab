#pragma once
// Information messages and yes/no questions through the Office Assistant, with a plain message
// box when the Assistant cannot be used.
#include <string>

#include "outlook/Outlook.h"

namespace addin::modAssistant {

void subShowMessage(const outlook::ApplicationPtr& ouaOutlook, const std::string& strText);
// 6 for Yes, 7 for No.
int fncAskQuestion(const outlook::ApplicationPtr& ouaOutlook, const std::string& strText);

}  // namespace addin::modAssistant
