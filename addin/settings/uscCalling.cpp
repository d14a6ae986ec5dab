/*
 * Edits the country used for dialling and the options for outgoing and incoming calls.
 * subGetSettings fills the combo box from the settings object's country collection and selects the
 * stored country; subSaveSettings turns the selected row back into a country of the same
 * collection. The rows must therefore stay in collection order, with row numbers from 0 and
 * collection numbers from 1. The check boxes are copied straight across in both directions.
 */
#include "addin/settings/uscCalling.h"

#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "addin/settings/cCountries.h"
#include "runtime/Error.h"

namespace addin {

void uscCalling::DesignPage() {
  lblOutgoingCalls = AddHeading("lblOutgoingCalls", 120, 120);
  AddIcon("imgAssumeCountry", 240, 600);
  chkAssumeCountry = AddCheck("chkAssumeCountry", 600, 600);
  cmbCountry = Add<forms::ComboBox>("cmbCountry");
  // A dropdown list accepts no typed text, so a selection is one of the filled rows and can be
  // mapped back to a country.
  cmbCountry->Style(forms::vbComboDropdownList);
  cmbCountry->Move(840, 1080, 5055, 315);
  lblAssumeCountryExpl = AddExplanation("lblAssumeCountryExpl", 840, 1320, 5055, 855);
  AddIcon("imgClearCityCodeZero", 240, 2280);
  chkClearCityCodeZero = AddCheck("chkClearCityCodeZero", 600, 2280);
  lblClearCityCodeZeroExpl = AddExplanation("lblClearCityCodeZeroExpl", 840, 2760, 5055, 1095);
  lblIncomingCalls = AddHeading("lblIncomingCalls", 120, 4320);
  AddIcon("imgIncomingCall", 480, 4680);
  chkOpenContactOnIncomingCall = AddCheck("chkOpenContactOnIncomingCall", 840, 4680, 4935);
  chkCreateContactForUnkownCaller = AddCheck("chkCreateContactForUnkownCaller", 960, 5040, 4815);
  // Hidden, but still loaded and saved below, so the stored value is carried through.
  chkCreateContactForUnkownCaller->Visible(false);
}

void uscCalling::subSetCaptions() {
  modErroHandling::subLog("Setting captions of the calling settings page");
  lblOutgoingCalls->Caption(modLangs::fncLNGOUTGOINGCALLS());
  chkAssumeCountry->Caption(modLangs::fncLNGASSUMECOUNTRY());
  lblAssumeCountryExpl->Caption(modLangs::fncLNGASSUMECOUNTRYEXPL());
  chkClearCityCodeZero->Caption(modLangs::fncLNGCLEARCITYCODEZERO());
  lblClearCityCodeZeroExpl->Caption(modLangs::fncLNGCLEARCITYCODEEXPL());
  lblIncomingCalls->Caption(modLangs::fncLNGINCOMINGCALLS());
  chkOpenContactOnIncomingCall->Caption(modLangs::fncLNGOPENCONTACTONINCOMINGCALL());
  chkCreateContactForUnkownCaller->Caption(modLangs::fncLNGCREATECONTACTFORUNKNOWNCALLER());
}

namespace {
// Raises an error when the settings object has no country collection, so call it inside a Trap
// block, as both callers do. The returned pointer is never null.
cCountriesPtr Countries(const cSettingsPtr& settings) {
  cCountriesPtr countries = settings->objCountries;
  if (!countries) runtime::Raise(91);
  return countries;
}
}  // namespace

void uscCalling::subGetSettings() {
  auto self = Self();
  runtime::Trap("uscCalling.subGetSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Filling the country list");
    auto settings = Settings();
    auto countries = Countries(settings);
    // Stays 0 when no country name matches, which selects the first row.
    int intSelected = 0;
    cmbCountry->Clear();
    for (long i = 1; i <= countries->Count(); ++i) {
      auto country = countries->Item(i);
      // Read before AddItem, the count equals the row the country is about to get: for the third
      // country it is 2. If a name occurs twice, the later row wins.
      if (country->Name == settings->CountryName) intSelected = cmbCountry->ListCount();
      cmbCountry->AddItem(country->Name + " (" + country->Prefix + ")");
    }
    Step(2);
    // An empty list has no row 0 to select, so the selection is skipped.
    if (cmbCountry->ListCount() > 0) cmbCountry->ListIndex(intSelected);
    Step(3);
    modErroHandling::subLog("Reading the calling settings");
    SetCheck(*chkAssumeCountry, settings->AssumeCountry);
    SetCheck(*chkClearCityCodeZero, settings->ClearCityZero);
    SetCheck(*chkCreateContactForUnkownCaller, settings->CreateContactForUnkownCaller);
    SetCheck(*chkOpenContactOnIncomingCall, settings->OpenContactOnIncomingCall);
  });
}

void uscCalling::subSaveSettings() {
  auto self = Self();
  runtime::Trap("uscCalling.subSaveSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Saving the calling settings");
    auto settings = Settings();
    // Row numbers start at 0 and the collection at 1: row 2 is Item(3). The lookup comes first, so
    // if it fails none of the settings on this page are changed.
    auto country = Countries(settings)->Item(cmbCountry->ListIndex() + 1);
    // Both values are stored because the prefix doesn't identify a country: the United States and
    // Canada share 1. subGetSettings finds the row again by the name.
    settings->DefaultPrefix = country->Prefix;
    settings->CountryName = country->Name;
    Step(2);
    settings->AssumeCountry = Checked(*chkAssumeCountry);
    settings->ClearCityZero = Checked(*chkClearCityCodeZero);
    settings->OpenContactOnIncomingCall = Checked(*chkOpenContactOnIncomingCall);
    settings->CreateContactForUnkownCaller = Checked(*chkCreateContactForUnkownCaller);
  });
}

}  // namespace addin
