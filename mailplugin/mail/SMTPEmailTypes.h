// The enumerations by which the message's lists and parts are addressed.
#pragma once

#include <cstdint>

// Numbers the kinds of content, recipients, priorities, files and image tags, so that the message
// and its parts name them by the same values.
enum SMTPContentType : int32_t { contentTypeText = 0, contentTypeHTML = 1 };

// The values do not follow the order of writing, which is header, body, footer; the writer casts
// the literals 1, 0 and 2 to this type.
enum SMTPContentPart : int32_t {
  contentPartBody = 0,
  contentPartHeader = 1,
  contentPartFooter = 2
};

enum SMTPRecipientType : int32_t {
  recipientAll = 0,
  recipientTo = 1,
  recipientCC = 2,
  recipientBCC = 3,
};

enum SMTPPriority : int32_t {
  priorityHighest = 1,
  priorityHigh = 2,
  priorityNormal = 3,
  priorityLow = 4,
  priorityLowest = 5,
};

enum SMTPInlineImageType : int32_t { inlineImageHTML = 0 };

enum SMTPAttachmentType : int32_t { attachmentFile = 0, attachmentInlineImage = 1 };

enum SMTPEmailPartImageTagType : int32_t {
  imageTagNone = 0,
  imageTagIMG = 1,
  imageTagINPUT = 2,
  imageTagBODY = 3,
  imageTagTABLE = 4,
  imageTagTR = 5,
  imageTagTD = 6,
  imageTagTH = 7,
  imageTagVIMAGEDATA = 8,
};
