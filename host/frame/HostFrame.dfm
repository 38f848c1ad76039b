object frmHostFrame : THostFrame Left = 0 Top = 0 Width = 1460 Height = 960 Caption = '财政预算管理系统' Color =
                          clBtnFace Font.Charset = GB2312_CHARSET Font.Color = clWindowText Font.Height =
                              -12 Font.Name = '宋体' Font.Style = [] FormStyle = fsMDIForm Menu =
                                  mnuHostMain OldCreateOrder = False Position = poDesigned OnCreate =
                                      FormCreate PixelsPerInch = 96 TextHeight = 12 object tblHost
    : TToolBar Left = 0 Top = 0 Width = 1452 Height = 44 ButtonHeight = 42 ButtonWidth = 72 Images =
          imgHost ShowCaptions = True Flat = True TabOrder = 0 object tbtnReport
    : TToolButton Left = 0 Top = 0 Caption = '汇总打印' Hint = '支付范围划分建议表汇总打印' ImageIndex = 0 OnClick =
          mitemOpenReportClick end end object pnlStatus : TPanel Left = 0 Top = 687 Width = 1016 Height = 22 Align =
                                                              alBottom BevelOuter = bvNone TabOrder = 1 object pnlYear
    : TPanel Left = 0 Top = 0 Width = 140 Height = 22 Align = alLeft Alignment = taLeftJustify BevelOuter =
          bvLowered TabOrder = 0 end object pnlUser
    : TPanel Left = 140 Top = 0 Width = 200 Height = 22 Align = alLeft Alignment = taLeftJustify BevelOuter =
          bvLowered TabOrder = 1 end object pnlDepartment : TPanel Left = 340 Top = 0 Width = 260 Height = 22 Align =
                                                                alLeft Alignment = taLeftJustify BevelOuter =
                                                                    bvLowered TabOrder = 2 end object pnlMessage
    : TPanel Left = 600 Top = 0 Width = 416 Height = 22 Align = alClient Alignment = taLeftJustify BevelOuter =
          bvLowered TabOrder = 3 end end object imgHost : TImageList Left = 40 Top = 8 end object mnuHostMain
    : TMainMenu Images = imgHost Left = 8 Top = 8 object mitemSystem
    : TMenuItem Caption = '系统(&X)' GroupIndex = 0 object mitemExit : TMenuItem Caption = '退出系统(&X)' OnClick =
                                                                           mitemExitClick end end object mitemReport
    : TMenuItem Caption = '报表(&R)' GroupIndex =
          1 object mitemOpenReport : TMenuItem Caption = '支付范围划分建议表汇总打印(&P)' ImageIndex = 0 OnClick =
                                         mitemOpenReportClick end end object mitemWindow
    : TMenuItem Caption = '窗口(&W)' GroupIndex = 9 object mitemCascade : TMenuItem Caption = '层叠(&C)' OnClick =
                                                                              mitemCascadeClick end object mitemTile
    : TMenuItem Caption = '平铺(&T)' OnClick = mitemTileClick end object mitemCloseChild
    : TMenuItem Caption = '关闭(&O)' OnClick =
          mitemCloseChildClick end object mitemWindowLine : TMenuItem Caption = '-' end end object mitemHelp
    : TMenuItem Caption = '帮助(&H)' GroupIndex = 10 object mitemAbout : TMenuItem Caption = '关于(&A)' OnClick =
                                                                             mitemAboutClick end end end end
