#include "window_text.h"

#include "base/ascii.h"
#include "base/hex.h"

namespace tavlo {
namespace {


// The whole subject when it has no common name, so a row never stays empty.
std::string FirstOf(std::string_view name, std::string_view a,
                    std::string_view b) {
  std::string value = NameAttribute(name, a);
  if (value.empty() && !b.empty()) {
    value = NameAttribute(name, b);
  }
  return Printable(value.empty() ? name : std::string_view(value));
}

}  // namespace

const WindowLabels& Labels() {
  static const WindowLabels labels = {
      "인증서 선택",
      "인증서 목록(&L)",
      "인증서 암호(&P)",
      "확인",
      "취소",
      "소유자",
      "용도",
      "만료일",
      "발급자",
  };
  return labels;
}

std::string NameAttribute(std::string_view name, std::string_view type) {
  std::size_t i = 0;
  while (i < name.size()) {
    // One attribute: TYPE=VALUE up to an unescaped ',' or '+'.
    while (i < name.size() && name[i] == ' ') {
      ++i;
    }
    const std::size_t eq = name.find('=', i);
    if (eq == std::string_view::npos) {
      return {};
    }
    std::string_view key = name.substr(i, eq - i);
    while (!key.empty() && key.back() == ' ') {
      key.remove_suffix(1);
    }
    std::string value;
    std::size_t j = eq + 1;
    for (; j < name.size() && name[j] != ',' && name[j] != '+'; ++j) {
      if (name[j] != '\\' || j + 1 >= name.size()) {
        value.push_back(name[j]);
        continue;
      }
      const int hi = wendrel::base::HexDigitValue(name[j + 1]);
      const int lo = j + 2 < name.size() ? wendrel::base::HexDigitValue(name[j + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        value.push_back(static_cast<char>(hi * 16 + lo));
        j += 2;
      } else {
        value.push_back(name[++j]);
      }
    }
    if (wendrel::base::EqualsIgnoringCase(key, type)) {
      return value;
    }
    i = j + 1;
  }
  return {};
}

std::string OwnerText(const CertEntry& cert) {
  return FirstOf(cert.subject, "CN", "");
}

std::string PurposeText(const CertEntry& cert) {
  if (!cert.policyName.empty()) {
    return Printable(cert.policyName);
  }
  return cert.policy.empty() ? "-" : Printable(cert.policy);
}

std::string ExpiryText(const CertEntry& cert, bool expiredRefused) {
  // "YYYY-MM-DD HH:MM:SS": the day is what a person compares.
  std::string text = Printable(cert.validTo.substr(0, cert.validTo.find(' ')));
  if (text.empty()) {
    text = "-";
  }
  if (cert.expired) {
    text += expiredRefused ? " (만료됨, 사용 불가)" : " (만료됨)";
  }
  return text;
}

std::string IssuerText(const CertEntry& cert) {
  return FirstOf(cert.issuer, "O", "CN");
}

std::string StatusText(const FormStatus& status) {
  switch (status.kind) {
    case FormStatus::kNone:
      return {};
    case FormStatus::kListFailed:
      return "인증서 목록을 읽지 못했습니다: " + status.detail;
    case FormStatus::kNothingFound: {
      std::string text = "인증서가 없습니다.";
      if (!status.folders.empty()) {
        text += " 찾아본 폴더: ";
        for (std::size_t i = 0; i < status.folders.size(); ++i) {
          text += (i == 0 ? "" : ", ") + status.folders[i];
        }
      }
      if (status.hiddenByPolicy > 0) {
        text += " (정책에 따라 숨긴 인증서 " +
                std::to_string(status.hiddenByPolicy) + "개)";
      }
      return text;
    }
    case FormStatus::kChooseOne:
      return "인증서를 선택하십시오.";
    case FormStatus::kNoPassword:
      return "인증서 암호를 입력하십시오.";
    case FormStatus::kExpiredRefused:
      return "만료된 인증서입니다. 이 프로그램에서는 만료된 인증서를 사용할 "
             "수 없습니다.";
    case FormStatus::kWrongPassword:
      return "인증서 암호가 올바르지 않습니다. 다시 입력하십시오.";
    case FormStatus::kUnusableKey:
      return "개인키 파일을 사용할 수 없습니다: " + status.detail;
    case FormStatus::kUnreadableCert:
      return "인증서 파일을 읽을 수 없습니다: " + status.detail;
    case FormStatus::kLoadFailed:
      return "인증서를 불러오지 못했습니다: " + status.detail;
    case FormStatus::kBadIdentifier:
      return "엔진이 사용할 수 없는 식별자를 돌려주었습니다.";
  }
  return {};
}

}  // namespace tavlo
