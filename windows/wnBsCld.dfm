inherited frmBsCld: TfrmBsCld
  Left = 395
  Top = 451
  Caption = 'frmBsCld'
  FormStyle = fsMDIChild
  Menu = mnuChildMain
  OldCreateOrder = True
  Position = poDefault
  Visible = True
  WindowState = wsMaximized
  OnClose = FormClose
  PixelsPerInch = 96
  TextHeight = 12
  object ctblChild: TCoolBar
    Left = 0
    Top = 0
    Width = 535
    Height = 39
    AutoSize = True
    Bands = <
      item
        Control = tblChildMain
        ImageIndex = -1
        MinHeight = 35
        Width = 531
      end>
    object tblChildMain: TToolBar
      Left = 9
      Top = 0
      Width = 518
      Height = 35
      AutoSize = True
      DockSite = True
      EdgeInner = esNone
      EdgeOuter = esNone
      Flat = True
      ShowCaptions = True
      TabOrder = 0
    end
  end
  object mnuChildMain: TMainMenu
    Left = 8
    Top = 8
    object mitemOption: TMenuItem
      Caption = '辅助功能(&S)'
      GroupIndex = 1
    end
    object mitemDataVind: TMenuItem
      Caption = '数据操作(&P)'
      GroupIndex = 1
    end
  end
end
