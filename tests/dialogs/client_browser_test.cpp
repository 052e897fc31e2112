// The click dispatcher: which command a click selects and which fields it reads.
#include "dialogs/client_browser.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

DomNode node(std::string id, std::map<std::string, std::string> attributes = {}) {
  return DomNode{std::move(id), std::move(attributes)};
}

// The clicked element first, then its ancestors.
ClickSnapshot clickOn(std::vector<DomNode> path, std::map<std::string, std::string> fields = {}) {
  return ClickSnapshot{std::move(path), std::move(fields)};
}

const DomNode kBody = node("");
const DomNode kWorkstation = node("WorkstationObject", {{"ovcustomer", "C-17"}});

TEST(FindSelected, WhichCommandAndContainerAClickSelects) {
  struct Case {
    const char* name;
    std::vector<DomNode> path;
    bool validObject, validCommand;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"button outside any container", {node("cmdOK"), kBody}, false, true, "cmdOK"},
      {"bare container", {kWorkstation, kBody}, true, false, ""},
      {"span inside a link", {node(""), node("cmdClose"), node(""), kWorkstation, kBody}, true, true, "cmdClose"},
      {"two ids: the outer wins", {node("cmdOK"), node("cmdCancel"), kWorkstation, kBody}, true, true, "cmdCancel"},
      {"id case matters", {node("cmdok"), kWorkstation, kBody}, true, false, ""},
      {"unknown id", {node("cmdNothing"), kWorkstation}, true, false, ""},
  };
  for (const Case& c : cases) {
    ovClientBrowser b;
    b.FindSelected(clickOn(c.path));
    EXPECT_EQ(b.ValidObject, c.validObject) << c.name;
    EXPECT_EQ(b.ValidCommand, c.validCommand) << c.name;
    EXPECT_EQ(b.SelectedCommand, c.command) << c.name;
  }
}

TEST(FindSelected, ANewClickClearsTheCommandButKeepsUnreadFields) {
  ovClientBrowser b;
  b.FindSelected(clickOn({node("cmdOK"), kWorkstation},
                         {{"txtNewPassword", "abc"}, {"txtVerifyPassword", "abc"}, {"txtQuantity", "3"}}));
  EXPECT_EQ(b.VerifyPassword, "abc");
  EXPECT_EQ(b.ServiceQuantity, 3.0);

  // A page without txtVerifyPassword, with a quantity that is not a number.
  b.FindSelected(clickOn({kWorkstation}, {{"txtNewPassword", "xyz"}, {"txtQuantity", "three"}}));
  EXPECT_FALSE(b.ValidCommand);
  EXPECT_EQ(b.SelectedCommand, "");
  EXPECT_EQ(b.NewPassword, "xyz");
  EXPECT_EQ(b.VerifyPassword, "abc");
  EXPECT_EQ(b.ServiceQuantity, 3.0);
}

TEST(FindSelected, NestedContainersTheNearestWins) {
  ovClientBrowser b;
  b.FindSelected(clickOn({node("cmdApplication"), node("WorkstationObject"),
                          node("ApplicationObject", {{"filename", "C:\\games\\run.exe"}})},
                         {{"txtCustomerID", "77"}}));
  EXPECT_TRUE(b.ValidObject);
  EXPECT_EQ(b.LogonId, "77");
  EXPECT_EQ(b.FileName, "");

  b.FindSelected(clickOn({node("cmdApplication"), node("ApplicationObject", {{"filename", "C:\\run.exe"}}),
                          kWorkstation},
                         {{"txtCustomerID", "88"}}));
  EXPECT_EQ(b.FileName, "C:\\run.exe");
  EXPECT_EQ(b.LogonId, "77");  // the application container reads no field
}

TEST(FindSelected, AttributeNamesMatchInAnyCase) {
  ovClientBrowser b;
  b.FindSelected(clickOn({node("cmdShowHistory"), node("WorkstationObject", {{"OvCUSTOMER", "A 1"}})}));
  EXPECT_EQ(b.CurrentCustomer, "A 1");
  b.FindSelected(clickOn({node("ApplicationObject", {{"FileName", "x.exe"}})}));
  EXPECT_EQ(b.FileName, "x.exe");
}

TEST(FindSelected, ServiceFieldsFollowTheChosenService) {
  const std::map<std::string, std::string> fields = {
      {"cbServices", "12"},          {"txtQuantity", "2,5"},    {"txtsDescription12", "Coffee"},
      {"txtsPrice12", "1,25"},       {"txtsUnit12", "cup"},     {"txtsType12", "2"},
      {"txtsTax12", "0,18"},         {"txtsDescription", "bare"}, {"txtsPrice", "9"},
      {"txtsUnit", "bare unit"},     {"txtsType", "5"},         {"txtsTax", "1"}};
  ovClientBrowser b;
  b.FindSelected(clickOn({node("cmdServiceOrder"), kWorkstation}, fields), ',');
  EXPECT_EQ(b.ServiceID, "12");
  EXPECT_EQ(b.ServiceQuantity, 2.5);
  EXPECT_EQ(b.ServiceDescription, "Coffee");
  EXPECT_EQ(b.ServiceRate, Currency::fromScaled(12500));
  EXPECT_EQ(b.ServiceUnit, "cup");
  EXPECT_EQ(b.ServiceType, 2);
  EXPECT_DOUBLE_EQ(b.ServiceTax, 0.18);

  // No service chosen: the bare prefixes are read.
  auto none = fields;
  none["cbServices"] = "";
  b.FindSelected(clickOn({node("cmdServiceOrder"), kWorkstation}, none), ',');
  EXPECT_EQ(b.ServiceDescription, "bare");
  EXPECT_EQ(b.ServiceRate, Currency::fromScaled(90000));
  EXPECT_EQ(b.ServiceUnit, "bare unit");
  EXPECT_EQ(b.ServiceType, 5);
}

TEST(FindSelected, TheWalkExaminesAtMost102Elements) {
  auto pathWithContainerAbove = [](int ancestors) {
    std::vector<DomNode> path{node("cmdOK")};
    for (int i = 1; i < ancestors; ++i) path.push_back(node(""));
    path.push_back(kWorkstation);  // at `ancestors` levels above the clicked element
    path.push_back(kBody);
    return path;
  };
  ovClientBrowser b;
  b.FindSelected(clickOn(pathWithContainerAbove(101)));
  EXPECT_TRUE(b.ValidObject);
  b.FindSelected(clickOn(pathWithContainerAbove(102)));
  EXPECT_FALSE(b.ValidObject);
  EXPECT_TRUE(b.ValidCommand);
}

}  // namespace
}  // namespace ov
