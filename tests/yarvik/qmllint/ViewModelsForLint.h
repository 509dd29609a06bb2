/*
 * Describes the view model singletons to the QML linter, so that views can be checked when they
 * use one by its type name. Each struct redirects its registration to the real class through
 * QML_FOREIGN and adds a factory declaration that supplies the signature Qt looks for. The structs
 * hold no state and do not depend on each other.
 */
#pragma once
// The singletons start-up registers in Yarvik.ViewModels (wiring/ViewModelWiring.cpp), described
// for the QML linter. Never linked into a program: the instances are the program's own, so create()
// is declared for the registration code to compile and is defined nowhere.

#include <QtQml/qqml.h>

#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"
#include "yarvik/viewmodels/AudioSettingsViewModel.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"
#include "yarvik/viewmodels/ClockViewModel.h"
#include "yarvik/viewmodels/ConnectViewModel.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"

struct MainViewModelForLint
{
    // QML_SINGLETON tells the linter that views reach MainViewModel by its name and must not
    // declare an object of it.
    Q_GADGET
    QML_FOREIGN(MainViewModel)
    QML_NAMED_ELEMENT(MainViewModel)
    QML_SINGLETON
public:
    // Q_GADGET leaves the access private, so the public label is needed for Qt's registration
    // templates to find this factory. They match it by signature: static, both engine pointers as
    // parameters, and a pointer to the foreign class as the result.
    static MainViewModel* create(QQmlEngine*, QJSEngine*);
};

struct AudioSettingsViewModelForLint
{
    Q_GADGET
    QML_FOREIGN(AudioSettingsViewModel)
    QML_NAMED_ELEMENT(AudioSettingsViewModel)
    QML_SINGLETON
public:
    static AudioSettingsViewModel* create(QQmlEngine*, QJSEngine*);
};

struct ClockViewModelForLint
{
    Q_GADGET
    QML_FOREIGN(ClockViewModel)
    QML_NAMED_ELEMENT(ClockViewModel)
    QML_SINGLETON
public:
    static ClockViewModel* create(QQmlEngine*, QJSEngine*);
};

struct ConnectViewModelForLint
{
    Q_GADGET
    QML_FOREIGN(ConnectViewModel)
    QML_NAMED_ELEMENT(ConnectViewModel)
    QML_SINGLETON
public:
    static ConnectViewModel* create(QQmlEngine*, QJSEngine*);
};

struct LoginViewModelForLint
{
    Q_GADGET
    QML_FOREIGN(LoginViewModel)
    QML_NAMED_ELEMENT(LoginViewModel)
    QML_SINGLETON
public:
    static LoginViewModel* create(QQmlEngine*, QJSEngine*);
};

struct NetworkConnectViewModelForLint
{
    Q_GADGET
    QML_FOREIGN(NetworkConnectViewModel)
    QML_NAMED_ELEMENT(NetworkConnectViewModel)
    QML_SINGLETON
public:
    static NetworkConnectViewModel* create(QQmlEngine*, QJSEngine*);
};

struct TCASViewModelForLint
{
    Q_GADGET
    QML_FOREIGN(TCASViewModel)
    QML_NAMED_ELEMENT(TCASViewModel)
    QML_SINGLETON
public:
    static TCASViewModel* create(QQmlEngine*, QJSEngine*);
};

struct AddKivTestAircraftViewModelForLint
{
    Q_GADGET
    QML_FOREIGN(AddKivTestAircraftViewModel)
    QML_NAMED_ELEMENT(AddKivTestAircraftViewModel)
    QML_SINGLETON
public:
    // A factory on the wrapper struct takes precedence over a default constructor, so the
    // description does not depend on how AddKivTestAircraftViewModel is constructed.
    static AddKivTestAircraftViewModel* create(QQmlEngine*, QJSEngine*);
};

struct AutoUnicomViewModelForLint
{
    Q_GADGET
    QML_FOREIGN(AutoUnicomViewModel)
    QML_NAMED_ELEMENT(AutoUnicomViewModel)
    QML_SINGLETON
public:
    static AutoUnicomViewModel* create(QQmlEngine*, QJSEngine*);
};

struct AutoUnicomComposerForLint
{
    Q_GADGET
    QML_FOREIGN(AutoUnicomComposer)
    QML_NAMED_ELEMENT(AutoUnicomComposer)
    QML_SINGLETON
public:
    static AutoUnicomComposer* create(QQmlEngine*, QJSEngine*);
};
