#include "DecodeFindings.h"

namespace velorin {

namespace {

// The word a finding's Kind holds for what a decoder complained of.
const char* KindWord(TDecodeErrorKind Kind) {
  switch (Kind) {
    case TDecodeErrorKind::LostSync:
      return "lost-sync";
    case TDecodeErrorKind::BadHeader:
      return "bad-header";
    case TDecodeErrorKind::FrameCrc:
      return "frame-crc";
    case TDecodeErrorKind::Unparseable:
      return "unparseable";
    case TDecodeErrorKind::BadMetadata:
      return "bad-metadata";
    case TDecodeErrorKind::EndsEarly:
      return "ends-early";
    case TDecodeErrorKind::Hole:
      return "hole";
    case TDecodeErrorKind::BadPacket:
      return "bad-packet";
    case TDecodeErrorKind::BadLink:
      break;
  }
  return "bad-link";
}

}  // namespace

void AddDecodeFindings(const TDecodeResult& Result, std::vector<TFinding>& Findings) {
  if (Result.Errors > 0 || !Result.Failure.empty()) {
    TFinding F;
    F.Id = TFindingId::DecodeFaults;
    F.Severity = TSeverity::Error;
    F.Count = Result.Errors;
    // A decoder that could not go on says so after its complaints, if it had any.
    F.Kind = Result.First.empty() ? "failure" : KindWord(Result.First.front().Kind);
    if (Result.First.empty()) F.Count = 1;
    for (const TDecodeError& E : Result.First) {
      F.Positions.push_back(E.Pos);
      F.Times.push_back(E.Time);
    }
    if (!F.Positions.empty()) F.Pos = F.Positions.front();
    Findings.push_back(std::move(F));
  }
  if (!Result.Md5Checked || !Result.Failure.empty()) return;
  TFinding Md5;
  Md5.Id = Result.Md5Matches ? TFindingId::FlacMd5Ok : TFindingId::FlacMd5;
  Md5.Severity = Result.Md5Matches ? TSeverity::Info : TSeverity::Error;
  Md5.Stated = Result.SamplesDecoded;
  Findings.push_back(std::move(Md5));
}

}  // namespace velorin
