#pragma once
// Every key the screens keep in the preference store, spelt as stored files, takes and scripts
// (`pref-set`) know them. The text is the stored name: changing one loses what users saved under it.
namespace qz::store_key {

// the profile
inline constexpr char kTerminalTitle[] = "SOFTWAVENAME";
inline constexpr char kName[] = "USERNAME";
inline constexpr char kSex[] = "USERSEX";
inline constexpr char kAge[] = "USERAGE";
inline constexpr char kOccupation[] = "USERWORK";
inline constexpr char kHeight[] = "USERHEIGHT";
inline constexpr char kWeight[] = "USEBODY";
inline constexpr char kBloodType[] = "USERBLOOD";
inline constexpr char kIdNumber[] = "USERID";
inline constexpr char kPoints[] = "USERMONEY";
inline constexpr char kPointsDate[] = "USERMONEYDATE";
inline constexpr char kCityName[] = "CITYNAME";
inline constexpr char kCityCode[] = "CITYCODE";
inline constexpr char kGovernmentPost[] = "UEGPOS";
inline constexpr char kNavigatorPost[] = "IQCPOS";
inline constexpr char kDivision[] = "DFBUMEN";
inline constexpr char kDivisionPost[] = "DFPOS";
inline constexpr char kDepartment[] = "IDTYPE";

// the badge's pictures: file paths, never cut to a text limit
inline constexpr char kHeadPicture[] = "HEADPATH";
inline constexpr char kCodePicture[] = "CODEPATH";

// the side menu's position
inline constexpr char kMenuPosition[] = "sceebvalue";

// the messenger: the number of saved contacts; each contact's name and person under the prefix
// followed by its place, 1 up
inline constexpr char kContactCount[] = "CHATCOUNT";
inline constexpr char kContactNamePrefix[] = "CHATNAME";
inline constexpr char kContactPersonPrefix[] = "CHATPERSONID";
inline constexpr char kContactNumber[] = "CHATNUM";

// the residence lottery: "1" once won, and the number of draws made
inline constexpr char kLotteryWon[] = "CHOUQIANFINAL";
inline constexpr char kLotteryDraws[] = "CHOUQIANCOUNT";

}  // namespace qz::store_key
