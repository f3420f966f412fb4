// The daily turn ledger TLVN.TRN and its date file TLVN.DTE.
#pragma once
#include <array>
#include <cstdint>

namespace tv {

double DayNumber(int16_t year, uint8_t month, uint8_t day);
// The 48-bit real of TLVN.DTE.
std::array<uint8_t, 6> EncodeReal48(double v);
double DecodeReal48(const std::array<uint8_t, 6>& b);

void CheckLedgerDate();
void ReadTurns();
void SaveTurns();

}  // namespace tv
