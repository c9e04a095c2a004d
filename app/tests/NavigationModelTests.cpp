/*
 * Checks the domain list and the model that remembers the selected domain and a sub-tab index for
 * each domain. The first two tests pin the conversions between enum value, position and string;
 * the rest drive ProAppModel through its setters, read the indexes back and count signals with
 * QSignalSpy. The selected sub-tab reads as the index stored for the selected domain, so switching
 * domains can change it just as a write can. Models are built fresh inside a test, except in the
 * last one, which looks at the shared instance.
 */
#include "ProAppModel.hpp"
#include "ProDomain.hpp"
#include "QmlSingletons.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ZelkorPro;

TEST(ProDomain, RawValuesRoundTripInDeclarationOrder) {
    const std::vector<std::pair<ProDomain, std::string_view>> expected{
        {ProDomain::Monitor, "monitor"}, {ProDomain::Storage, "storage"},     {ProDomain::Apps, "apps"},
        {ProDomain::Tuning, "tuning"},   {ProDomain::Benchmark, "benchmark"}, {ProDomain::Settings, "settings"},
    };
    ASSERT_EQ(allProDomains.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(allProDomains[i], expected[i].first);
        // The enum value must equal its position, so Monitor is 0 and Settings is 5; reordering
        // the enum or the list alone breaks this.
        EXPECT_EQ(static_cast<std::size_t>(expected[i].first), i);
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(proDomainFromRawValue(expected[i].second), expected[i].first);
    }
}

TEST(ProDomain, FromRawValueIsExactAndCaseSensitive) {
    for (std::string_view raw : {"", "Benchmark", "BENCHMARK", "benchmark ", " monitor", "setting", "monitors"}) {
        EXPECT_FALSE(proDomainFromRawValue(raw)) << raw;
    }
    EXPECT_EQ(proDomainFromRawValue("benchmark"), ProDomain::Benchmark);
    // The valid positions are 0 to 5, so -1 and 6 are the nearest misses on either side.
    EXPECT_FALSE(proDomainAt(-1));
    EXPECT_FALSE(proDomainAt(6));
}

TEST(ProAppModel, StartsOnMonitorWithEveryTabAtZero) {
    ProAppModel model;
    EXPECT_EQ(model.selectedDomain(), ProDomain::Monitor);
    for (ProDomain domain : allProDomains) EXPECT_EQ(model.subTab(domain), 0);
    EXPECT_EQ(model.selectedSubTab(), 0);
}

TEST(ProAppModel, RemembersTheSubTabOfEachDomain) {
    ProAppModel model;
    model.setSelectedDomain(ProDomain::Storage);
    model.setSelectedSubTab(3);
    model.setSelectedDomain(ProDomain::Apps);
    EXPECT_EQ(model.selectedSubTab(), 0);
    model.setSelectedSubTab(1);
    model.setSelectedDomain(ProDomain::Tuning);
    model.setSelectedDomain(ProDomain::Storage);
    // The 3 written before visiting Apps and Tuning comes back, and the 1 written for Apps did not
    // overwrite it.
    EXPECT_EQ(model.selectedSubTab(), 3);
    EXPECT_EQ(model.storageSubTab(), 3);
    EXPECT_EQ(model.appsSubTab(), 1);
    EXPECT_EQ(model.monitorSubTab(), 0);
}

TEST(ProAppModel, WritingTheStoredValueNotifiesNobody) {
    ProAppModel model;
    QSignalSpy domainSpy(&model, &ProAppModel::selectedDomainChanged);
    QSignalSpy storageSpy(&model, &ProAppModel::storageSubTabChanged);
    QSignalSpy selectedTabSpy(&model, &ProAppModel::selectedSubTabChanged);

    model.setSelectedDomain(ProDomain::Monitor);
    model.setStorageSubTab(0);
    // The generic setter must keep quiet like the named one above, as both write the 0 that is
    // already stored.
    model.setSubTab(ProDomain::Storage, 0);
    EXPECT_EQ(domainSpy.count(), 0);
    EXPECT_EQ(storageSpy.count(), 0);
    EXPECT_EQ(selectedTabSpy.count(), 0);

    model.setStorageSubTab(4);
    model.setStorageSubTab(4);
    EXPECT_EQ(storageSpy.count(), 1);
    EXPECT_EQ(selectedTabSpy.count(), 0) << "storage is not the selected domain";

    model.setSelectedDomain(ProDomain::Storage);
    model.setSelectedDomain(ProDomain::Storage);
    EXPECT_EQ(domainSpy.count(), 1);
    // One signal for two calls: the first switch moves the index from Monitor's 0 to Storage's 4,
    // the second changes nothing.
    EXPECT_EQ(selectedTabSpy.count(), 1) << "the picker's index went from 0 to 4";
}

TEST(ProAppModel, SwitchingBetweenDomainsWithEqualIndexLeavesThePickerIndexQuiet) {
    ProAppModel model;
    QSignalSpy selectedTabSpy(&model, &ProAppModel::selectedSubTabChanged);
    model.setSelectedDomain(ProDomain::Benchmark);
    // Monitor and Benchmark both hold 0, so the domain changes while the selected index does not.
    EXPECT_EQ(selectedTabSpy.count(), 0);
    model.setSelectedSubTab(1);
    EXPECT_EQ(selectedTabSpy.count(), 1);
    EXPECT_EQ(model.benchmarkSubTab(), 1);
}

TEST(ProAppModel, IgnoresValuesOutsideTheSixDomains) {
    ProAppModel model;
    QSignalSpy domainSpy(&model, &ProAppModel::selectedDomainChanged);
    // Six is one past Settings; the casts build enum values that no enumerator names, and the
    // model must drop them without a signal.
    model.setSelectedDomain(static_cast<ProDomain>(6));
    model.setSelectedDomain(static_cast<ProDomain>(-1));
    model.setSubTab(static_cast<ProDomain>(42), 3);
    EXPECT_EQ(domainSpy.count(), 0);
    EXPECT_EQ(model.selectedDomain(), ProDomain::Monitor);
    // Reading an unknown domain yields 0, which also shows that the 3 written above was not kept.
    EXPECT_EQ(model.subTab(static_cast<ProDomain>(42)), 0);
}

TEST(ProAppModel, SharedIsOneInstance) {
    EXPECT_EQ(&ProAppModel::shared(), &ProAppModel::shared());
    EXPECT_EQ(ProAppModelForeign::create(nullptr, nullptr), &ProAppModel::shared());
}
